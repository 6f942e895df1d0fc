#include "parsing/password_mask.h"

#include <algorithm>

namespace foundation::httpproxy {

namespace {

constexpr std::string_view kMask = "***";

bool isSchemeCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

struct Stretch {
  std::size_t begin = 0;
  std::size_t end = 0;  // begin == end: nothing to hide
};

Stretch passwordStretch(std::string_view text) {
  const std::size_t at = text.rfind('@');
  if (at == std::string_view::npos) return {};
  const std::string_view before = text.substr(0, at);
  std::size_t start = 0;
  const std::size_t separator = before.find("://");
  if (separator != std::string_view::npos &&
      std::all_of(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(separator),
                  isSchemeCharacter)) {
    start = separator + 3;
  }
  const std::size_t colon = before.find(':', start);
  if (colon == std::string_view::npos || colon + 1 == at) return {};
  return {colon + 1, at};
}

}  // namespace

std::string maskPassword(std::string_view text, std::size_t begin, std::size_t end) {
  end = std::min(end, text.size());
  begin = std::min(begin, end);
  const Stretch stretch = passwordStretch(text);
  const std::size_t hideBegin = std::max(stretch.begin, begin);
  const std::size_t hideEnd = std::min(stretch.end, end);
  if (hideBegin >= hideEnd) return std::string(text.substr(begin, end - begin));
  std::string masked(text.substr(begin, hideBegin - begin));
  masked += kMask;
  masked += text.substr(hideEnd, end - hideEnd);
  return masked;
}

std::string maskPassword(std::string_view text) { return maskPassword(text, 0, text.size()); }

}  // namespace foundation::httpproxy
