/*
 * Merges KConfig text files into one set of groups and entries. layer() is called once for each
 * file, from the lowest precedence to the highest: it reads line by line, follows the current
 * group, and lets a later assignment replace an earlier one unless the entry, its group or the
 * whole configuration has been made immutable. Values are stored unescaped along with the file
 * that set them, and group() then gives the merged result.
 */
#include "desktop/kconfig.h"

namespace foundation::httpproxy::desktop {

namespace {

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string unescapeKConfig(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char e = text[++i];
    switch (e) {
      case 's':
        out += ' ';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      case 'x':
        // Exactly two hex digits are taken, so "\x41" gives 4 * 16 + 1 = 65, 'A'. Otherwise "\x"
        // is kept and what follows is read as ordinary text.
        if (i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
          out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
          i += 2;
        } else {
          out += "\\x";
        }
        break;
      default:
        // "\;" and "\," are list separators, which the list reader unescapes; any other escape
        // is kept as written.
        out += '\\';
        out += e;
        break;
    }
  }
  return out;
}

void KConfig::layer(std::string_view text, const std::string& file) {
  // Tested only on entry, so the file that sets the flag is still read to its end, and later files
  // are ignored.
  if (immutable) return;
  Group* current = nullptr;
  bool currentImmutable = false;  // the current group is immutable from a lower file
  bool seenGroup = false;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      if (line == "[$i]") {
        if (!seenGroup) immutable = true;
        continue;
      }
      // "[a][b][$i]": the nested group a/b, made immutable.
      std::string name;
      bool makesImmutable = false;
      std::size_t at = 0;
      bool valid = true;
      // Joins the parts with the byte 0x1d. Brackets are matched before unescaping, so a part can
      // hold a ']' written as "\x5d".
      while (at < line.size() && line[at] == '[') {
        const std::size_t close = line.find(']', at);
        if (close == std::string_view::npos) {
          valid = false;
          break;
        }
        const std::string_view part = line.substr(at + 1, close - at - 1);
        if (part == "$i") {
          makesImmutable = true;
        } else {
          if (!name.empty()) name += '\x1d';
          name += unescapeKConfig(part);
        }
        at = close + 1;
      }
      if (!valid || name.empty()) {
        // Keys under a malformed header are skipped until the next valid one, rather than added to
        // the group before it.
        current = nullptr;
        continue;
      }
      seenGroup = true;
      current = &groups[name];
      // Read before this header's own "[$i]" takes effect, so that the keys following it are still
      // stored.
      currentImmutable = current->immutable;
      if (makesImmutable && !currentImmutable) current->immutable = true;
      continue;
    }
    if (current == nullptr) {
      seenGroup = true;  // keys before any group are of the default group, not read here
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (currentImmutable) continue;
    std::string_view key = trimmed(line.substr(0, equals));
    bool keyImmutable = false;
    bool deleted = false;
    bool localized = false;
    // Strips suffixes from the right: "Key[de][$i]" loses "[$i]", then "[de]", which marks it as
    // localized and has it skipped. One suffix may carry several flags, as in "[$di]".
    while (!key.empty() && key.back() == ']') {
      const std::size_t open = key.rfind('[');
      if (open == std::string_view::npos) break;
      const std::string_view option = key.substr(open + 1, key.size() - open - 2);
      if (!option.empty() && option.front() == '$') {
        keyImmutable = keyImmutable || option.find('i') != std::string_view::npos;
        deleted = deleted || option.find('d') != std::string_view::npos;
      } else {
        localized = true;
      }
      key = trimmed(key.substr(0, open));
    }
    if (key.empty() || localized) continue;
    const std::string name(key);
    const auto found = current->entries.find(name);
    if (found != current->entries.end() && found->second.immutable) continue;
    if (deleted) {
      if (found != current->entries.end()) current->entries.erase(found);
      continue;
    }
    KConfigEntry& entry = current->entries[name];
    // Trimming comes before unescaping, so a leading space written as "\s" survives.
    entry.value = unescapeKConfig(trimmed(line.substr(equals + 1)));
    entry.file = file;
    entry.immutable = keyImmutable;
  }
}

const std::map<std::string, KConfigEntry>& KConfig::group(const std::string& name) const {
  const auto found = groups.find(name);
  // Both branches name an existing map, so the reference returned is never to a temporary.
  return found == groups.end() ? none : found->second.entries;
}

}  // namespace foundation::httpproxy::desktop
