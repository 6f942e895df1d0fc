// KConfig's INI syntax, as KF5's KConfigIniBackend::parseConfig() reads it (kconfig
// src/core/kconfigini.cpp, 5.103 and 5.116): lines trimmed, '#' comments, "[group]" headers
// ("[a][b]" a nested group, a trailing "[$i]" making the group immutable), "key=value" with both
// trimmed, options after the key ("key[$i]" immutable, "key[$d]" deleted, "key[de]" a locale's),
// a "[$i]" line before every group making the whole file immutable, and the value escapes of
// printableToString() (\s \t \n \r \\ \xHH; "\;" and "\," kept for lists). Files are layered
// from the lowest priority up, key by key; what a lower file makes immutable stays.
#ifndef HTTPPROXY_SRC_DESKTOP_KCONFIG_H
#define HTTPPROXY_SRC_DESKTOP_KCONFIG_H

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace foundation::httpproxy::desktop {

struct KConfigEntry {
  std::string value;
  std::string file;  // the file it came from
  bool immutable = false;
};

class KConfig {
 public:
  // Lays the file `text`, named `file`, over what was read before: the files must come lowest
  // priority first. Never throws but std::bad_alloc: KConfig skips every line it cannot read.
  void layer(std::string_view text, const std::string& file);
  // The group's entries, by key; empty for a group no file holds.
  [[nodiscard]] const std::map<std::string, KConfigEntry>& group(const std::string& name) const;

 private:
  struct Group {
    std::map<std::string, KConfigEntry> entries;
    bool immutable = false;
  };
  std::map<std::string, Group> groups;
  std::map<std::string, KConfigEntry> none;  // what group() answers for a group no file holds
  bool immutable = false;
};

// KConfig's printableToString() of a value or a group name.
std::string unescapeKConfig(std::string_view text);

}  // namespace foundation::httpproxy::desktop

#endif  // HTTPPROXY_SRC_DESKTOP_KCONFIG_H
