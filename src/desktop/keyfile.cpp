/*
 * Turns key-file text into a map of groups in one pass over its lines. `group` points at the map
 * of the latest group line and key lines write into it, so a key needs a group line above it. A
 * malformed line ends the parse with an exception, and no partial result comes back.
 */
#include "desktop/keyfile.h"

#include <stdexcept>

namespace foundation::httpproxy::desktop {

namespace {

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimFront(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view trimBack(std::string_view text) {
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

KeyFile parseKeyFile(std::string_view text, const std::string& name) {
  KeyFile file;
  std::map<std::string, std::string>* group = nullptr;
  std::size_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    ++number;
    const std::string_view line = trimFront(raw);
    if (line.empty() || line.front() == '#') continue;
    const auto fail = [&](const std::string& why) {
      throw std::runtime_error(name + ":" + std::to_string(number) + ": " + why);
    };
    if (line.front() == '[') {
      const std::string_view closed = trimBack(line);
      if (closed.back() != ']' || closed.size() < 3) fail("a group line without its name or ']'");
      // A group named twice continues the earlier one: operator[] returns the existing map, and a
      // std::map never moves its elements, so the pointer stays valid.
      group = &file[std::string(closed.substr(1, closed.size() - 2))];
      continue;
    }
    // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) fail("neither a group, a key nor a comment");
    const std::string_view key = trimBack(line.substr(0, equals));
    if (key.empty()) fail("a key without a name");
    if (group == nullptr) fail("a key before any group");
    std::string_view value = trimFront(line.substr(equals + 1));
    // Drops the '\r' of a CRLF line end; other trailing blanks stay in the value.
    if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
    (*group)[std::string(key)] = std::string(value);
  }
  return file;
}

}  // namespace foundation::httpproxy::desktop
