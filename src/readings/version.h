// The version of a tool that a reading follows, as a program names it ("8.14", "1.24.1"), and
// which versions each tool's folder knows.
#ifndef HTTPPROXY_SRC_READINGS_VERSION_H
#define HTTPPROXY_SRC_READINGS_VERSION_H

#include <optional>
#include <string_view>
#include <vector>

#include "parsing/ascii.h"

namespace foundation::httpproxy::readings {

struct ToolVersion {
  unsigned major = 0;
  unsigned minor = 0;
  // A release without its third number is taken as the newest of its line, as a distribution
  // ships it.
  unsigned patch = ~0u;

  [[nodiscard]] constexpr bool atLeast(unsigned wantMajor, unsigned wantMinor,
                                       unsigned wantPatch = 0) const noexcept {
    if (major != wantMajor) return major > wantMajor;
    if (minor != wantMinor) return minor > wantMinor;
    return patch >= wantPatch;
  }
  [[nodiscard]] constexpr bool sameRelease(const ToolVersion& other) const noexcept {
    return major == other.major && minor == other.minor;
  }
};

// "MAJOR.MINOR" or "MAJOR.MINOR.PATCH", decimal numbers of at most four digits each.
constexpr std::optional<ToolVersion> parseToolVersion(std::string_view text) noexcept {
  unsigned numbers[3] = {0, 0, ~0u};
  std::size_t count = 0;
  std::size_t i = 0;
  while (count < 3) {
    std::size_t digits = 0;
    unsigned value = 0;
    while (i < text.size() && ascii::isDigit(text[i])) {
      value = value * 10 + static_cast<unsigned>(text[i++] - '0');
      if (++digits > 4) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    numbers[count++] = value;
    if (i == text.size()) break;
    if (text[i++] != '.') return std::nullopt;
  }
  if (count < 2 || i != text.size()) return std::nullopt;
  return ToolVersion{numbers[0], numbers[1], numbers[2]};
}

// The releases in `list` ("7.88 8.0 8.1"), oldest first.
inline std::vector<ToolVersion> releasesIn(std::string_view list) {
  std::vector<ToolVersion> releases;
  while (!list.empty()) {
    const std::size_t space = list.find(' ');
    if (const std::optional<ToolVersion> release = parseToolVersion(list.substr(0, space))) {
      releases.push_back(*release);
    }
    list = space == std::string_view::npos ? std::string_view() : list.substr(space + 1);
  }
  return releases;
}

}  // namespace foundation::httpproxy::readings

#endif  // HTTPPROXY_SRC_READINGS_VERSION_H
