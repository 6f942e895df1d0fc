// Where the desktops look: the XDG base directories as GLib and Qt read them, and the files in
// them read whole, with a size cap.
#ifndef HTTPPROXY_SRC_DESKTOP_FILES_H
#define HTTPPROXY_SRC_DESKTOP_FILES_H

#include <optional>
#include <string>
#include <vector>

#include "environment/environment.h"

namespace foundation::httpproxy::desktop {

// The environment the settings are read through: DesktopOptions::lookup, or the process's.
class Places {
 public:
  explicit Places(const VariableSource* variables) : source(variables) {}

  // The variable's value, nullopt when it is not set.
  [[nodiscard]] std::optional<std::string> variable(const std::string& name) const;
  // HOME, as g_get_home_dir() and QDir::homePath() read it; "/" when unset.
  [[nodiscard]] std::string home() const;
  // XDG_CONFIG_HOME when set and not empty, else HOME/.config.
  [[nodiscard]] std::string configHome() const;
  // XDG_DATA_HOME when set and not empty, else HOME/.local/share.
  [[nodiscard]] std::string dataHome() const;
  // XDG_CONFIG_DIRS split on ':' without its empty parts, "/etc/xdg" when unset or empty.
  [[nodiscard]] std::vector<std::string> configDirs() const;
  // XDG_DATA_DIRS split on ':' without its empty parts, "/usr/local/share:/usr/share" when unset
  // or empty.
  [[nodiscard]] std::vector<std::string> dataDirs() const;

 private:
  [[nodiscard]] std::vector<std::string> dirs(const std::string& name,
                                              const std::string& fallback) const;
  const VariableSource* source;
};

// `directory` and `name` joined by one '/'.
std::string joinPath(const std::string& directory, const std::string& name);

// The whole file at `path`, or nullopt when it does not exist (nor a folder on its way). Throws
// std::runtime_error, naming the file, when it cannot be read or is larger than `most` bytes.
std::optional<std::string> readFileIfAny(const std::string& path,
                                         std::size_t most = std::size_t{64} << 20);

}  // namespace foundation::httpproxy::desktop

#endif  // HTTPPROXY_SRC_DESKTOP_FILES_H
