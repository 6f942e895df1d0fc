/*
 * Works out the folders in which the desktops keep their settings and reads files from them. The
 * folder methods all get their variables through Places::variable(), so a caller's lookup replaces
 * the process environment for all of them alike. An absent file is an ordinary result here, while
 * one that cannot be read is an error.
 */
#include "desktop/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace foundation::httpproxy::desktop {

std::optional<std::string> Places::variable(const std::string& name) const {
  return findEnvironmentVariable(name, source);
}

// An empty HOME counts as unset, so the result is never empty and joinPath() does not produce a
// relative path from it.
std::string Places::home() const {
  const std::optional<std::string> value = variable("HOME");
  return value && !value->empty() ? *value : "/";
}

std::string Places::configHome() const {
  const std::optional<std::string> value = variable("XDG_CONFIG_HOME");
  return value && !value->empty() ? *value : joinPath(home(), ".config");
}

std::string Places::dataHome() const {
  const std::optional<std::string> value = variable("XDG_DATA_HOME");
  return value && !value->empty() ? *value : joinPath(home(), ".local/share");
}

// The order is kept. "/a::/b" gives "/a" and "/b"; a value of just ":" gives an empty list, not
// the fallback, because it is not empty itself.
std::vector<std::string> Places::dirs(const std::string& name, const std::string& fallback) const {
  const std::optional<std::string> value = variable(name);
  const std::string list = value && !value->empty() ? *value : fallback;
  std::vector<std::string> found;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) found.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return found;
}

std::vector<std::string> Places::configDirs() const { return dirs("XDG_CONFIG_DIRS", "/etc/xdg"); }

std::vector<std::string> Places::dataDirs() const {
  return dirs("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
}

// The slash test matters for the "/" that home() may return: ".config" then gives "/.config", not
// "//.config".
std::string joinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::optional<std::string> readFileIfAny(const std::string& path, std::size_t most) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Only these two errors mean that the file is absent; a refused permission, for one, throws.
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throw std::runtime_error(path + ": " + std::strerror(errno));
  }
  // Closes the descriptor on each way out below, the throws included.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat status {};
  // Asks about the open descriptor, not the path, so the file checked is the one read.
  if (::fstat(fd, &status) != 0) throw std::runtime_error(path + ": " + std::strerror(errno));
  if (!S_ISREG(status.st_mode)) throw std::runtime_error(path + ": not a regular file");
  std::string text;
  char buffer[65536];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      // A signal interrupted the read before it got data; it is simply tried again.
      if (errno == EINTR) continue;
      throw std::runtime_error(path + ": " + std::strerror(errno));
    }
    if (got == 0) break;
    // Checked before appending, so the text never grows beyond `most`; a file of exactly `most`
    // bytes is accepted.
    if (text.size() + static_cast<std::size_t>(got) > most) {
      throw std::runtime_error(path + ": larger than " + std::to_string(most) + " bytes");
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace foundation::httpproxy::desktop
