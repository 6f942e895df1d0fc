// Settings folders made at test time: a temporary home with the desktop's files, dconf databases
// compiled by dconf itself, and the environment that points the library at them.
#ifndef HTTPPROXY_TESTS_DESKTOP_DESKTOP_FIXTURE_H
#define HTTPPROXY_TESTS_DESKTOP_DESKTOP_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "httpproxy/desktop.h"

namespace foundation::httpproxy::testing {

class DesktopFolder {
 public:
  DesktopFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "httpproxy-desktop-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root = pattern;
    variables = {{"HOME", root},
                 {"XDG_CONFIG_HOME", root + "/config"},
                 {"XDG_DATA_DIRS", "/usr/share"},
                 {"XDG_CONFIG_DIRS", root + "/xdg"},
                 {"XDG_DATA_HOME", root + "/data"},
                 {"DCONF_PROFILE", root + "/profile"}};
    write("profile", "user-db:user\n");
  }
  ~DesktopFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  DesktopFolder(const DesktopFolder&) = delete;
  DesktopFolder& operator=(const DesktopFolder&) = delete;

  std::string path(const std::string& relative) const { return root + "/" + relative; }

  void write(const std::string& relative, const std::string& text) const {
    const std::filesystem::path file = path(relative);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

  // The dconf database `relative`, compiled by `dconf compile` from keyfile text, with `locks`
  // (one key path a line) in its locks folder.
  void dconf(const std::string& relative, const std::string& keys, const std::string& locks = "") {
    const std::string source = path("dconf-source-" + std::to_string(++compiled));
    write("dconf-source-" + std::to_string(compiled) + "/00", keys);
    if (!locks.empty()) write("dconf-source-" + std::to_string(compiled) + "/locks/00", locks);
    std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
    const std::string command = "dconf compile '" + path(relative) + "' '" + source + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  }

  DesktopOptions options(const std::string& name) const {
    DesktopOptions made;
    made.name = name;
    made.lookup = [copy = variables](const std::string& variable) -> std::optional<std::string> {
      const auto found = copy.find(variable);
      if (found == copy.end()) return std::nullopt;
      return found->second;
    };
    return made;
  }

  std::string root;
  std::map<std::string, std::string> variables;

 private:
  int compiled = 0;
};

// The answer as the command writes it.
inline std::string answerText(const ProxyList& answer) {
  std::ostringstream out;
  out << answer;
  return out.str();
}

inline bool haveDconf() { return std::system("command -v dconf >/dev/null 2>&1") == 0; }

}  // namespace foundation::httpproxy::testing

#endif  // HTTPPROXY_TESTS_DESKTOP_DESKTOP_FIXTURE_H
