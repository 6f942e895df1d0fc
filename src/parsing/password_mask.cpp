#include "parsing/password_mask.h"
#include "parsing/ascii.h"

#include <algorithm>

namespace foundation::httpproxy {

namespace {

constexpr std::string_view kMask = "***";

struct Stretch {
  std::size_t begin = 0;
  std::size_t end = 0;  // begin == end: nothing to hide
};

// Inline in each caller: Proxy(specification) asks it on every call, through
// hostReadFromPassword.
[[gnu::always_inline]] inline Stretch findStretch(std::string_view text) noexcept {
  // Most texts hold no '@' at all, which a forward search (memchr) tells fastest.
  if (text.find('@') == std::string_view::npos) return {};
  const std::size_t at = text.rfind('@');
  const std::string_view before = text.substr(0, at);
  std::size_t start = 0;
  const std::size_t separator = before.find("://");
  const bool schemeFirst =
      separator != std::string_view::npos &&
      std::all_of(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(separator),
                  ascii::isSchemeCharacter);
  if (schemeFirst) start = separator + 3;
  const std::size_t colon = before.find(':', start);
  if (colon == std::string_view::npos) {
    // Read as a scheme, "user://" leaves no user part when a '/', '?' or '#' follows: the text is
    // then as likely a user name, its ':' and a password starting with "//".
    if (schemeFirst && before.find_first_of("/?#", start) != std::string_view::npos) {
      return {separator + 1, at};
    }
    return {};
  }
  if (colon + 1 == at) return {};
  return {colon + 1, at};
}

}  // namespace

std::string maskPassword(std::string_view text, std::size_t begin, std::size_t end) {
  end = std::min(end, text.size());
  begin = std::min(begin, end);
  const Stretch stretch = findStretch(text);
  const std::size_t hideBegin = std::max(stretch.begin, begin);
  const std::size_t hideEnd = std::min(stretch.end, end);
  if (hideBegin >= hideEnd) return std::string(text.substr(begin, end - begin));
  std::string masked(text.substr(begin, hideBegin - begin));
  masked += kMask;
  masked += text.substr(hideEnd, end - hideEnd);
  return masked;
}

std::string maskPassword(std::string_view text) { return maskPassword(text, 0, text.size()); }

std::string_view passwordStretch(std::string_view text) noexcept {
  const Stretch stretch = findStretch(text);
  return text.substr(stretch.begin, stretch.end - stretch.begin);
}

std::string_view userInfoStretch(std::string_view url) noexcept {
  // Most URLs hold no '@' at all.
  if (url.find('@') == std::string_view::npos) return {};
  const URLView parts = splitURL(url);
  std::size_t userStart = 0;
  if (parts.hasUserInfo) {
    userStart = static_cast<std::size_t>(parts.userInfo.data() - url.data());
  } else {
    // Forms that the split reads without user information, and a reading with some: libcurl
    // reads one to three '/' after "scheme:" as "://", and a scheme with none after it as a
    // host, the URL then starting its authority ("http:alice:pw@host" is the user information
    // "http:alice:pw"). A URL without a scheme is the split's.
    std::size_t length = 0;
    if (!url.empty() && ascii::isLetter(url.front())) {
      while (length < url.size() && ascii::isSchemeCharacter(url[length])) ++length;
    }
    if (length == 0 || length == url.size() || url[length] != ':') return {};
    userStart = length + 1;
    while (userStart < url.size() && url[userStart] == '/') ++userStart;
    if (userStart == length + 1) userStart = 0;
  }
  // The host ends at the first '/', '?' or '#' after the user part's start.
  const std::size_t authorityEnd = std::min(url.find_first_of("/?#", userStart), url.size());
  const std::size_t lastAt = url.substr(0, authorityEnd).rfind('@');
  if (lastAt == std::string_view::npos || lastAt < userStart) return {};
  return url.substr(userStart, lastAt - userStart);
}

std::string maskUserInfo(std::string_view url) {
  const std::string_view stretch = userInfoStretch(url);
  if (stretch.data() == nullptr) return std::string(url);
  const auto userStart = static_cast<std::size_t>(stretch.data() - url.data());
  std::string masked(url.substr(0, userStart));
  masked += kMask;
  masked += url.substr(userStart + stretch.size());
  return masked;
}

bool startsInsidePassword(std::string_view text, std::size_t position) noexcept {
  const Stretch stretch = findStretch(text);
  return stretch.begin <= position && position < stretch.end;
}

bool hostReadFromPassword(std::string_view text) noexcept {
  const Stretch stretch = findStretch(text);
  if (stretch.begin == stretch.end) return false;
  const URLView parts = splitURL(text);
  // A split that found no authority at all reads no host from anywhere.
  if (parts.host.data() == nullptr) return false;
  const auto hostStart = static_cast<std::size_t>(parts.host.data() - text.data());
  return stretch.begin <= hostStart && hostStart < stretch.end;
}

}  // namespace foundation::httpproxy
