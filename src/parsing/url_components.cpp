#include "parsing/url_components.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <stdexcept>

namespace foundation::httpproxy {

namespace {

constexpr std::string_view kSchemeSeparator = "://";

// Where the authority of `url` begins: after the first "://", or at the start without one. The
// search covers the whole text, so a "://" inside a query counts too.
std::size_t authorityStart(std::string_view url) {
  const std::size_t separator = url.find(kSchemeSeparator);
  return separator == std::string_view::npos ? 0 : separator + kSchemeSeparator.size();
}

// The authority: from its start to the first '/', '?' or '#'.
std::string_view authorityOf(std::string_view url) {
  std::string_view authority = url.substr(authorityStart(url));
  return authority.substr(0, authority.find_first_of("/?#"));
}

// std::stoi's rules, applied to a slice without copying it: leading white space (as strtol sees
// it), an optional sign, then decimal digits up to the first non-digit.
int convertPort(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) {
    throw std::invalid_argument("stoi");
  }
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > limit) throw std::out_of_range("stoi");
  }
  return static_cast<int>(negative ? -value : value);
}

}  // namespace

int defaultPortForScheme(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

std::pair<std::string, std::string> splitAtFirstColon(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return {std::string(text), std::string()};
  return {std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
}

URLComponents parseURL(std::string_view url) {
  URLComponents result;
  const std::size_t separator = url.find(kSchemeSeparator);
  if (separator != std::string_view::npos) {
    result.scheme = url.substr(0, separator);
    result.port = defaultPortForScheme(result.scheme);
  }
  std::string_view rest = authorityOf(url);
  if (rest.empty()) return result;

  const std::size_t at = rest.find('@');
  if (at != std::string_view::npos) {
    auto [username, password] = splitAtFirstColon(rest.substr(0, at));
    result.userInfo.present = true;
    result.userInfo.username = std::move(username);
    result.userInfo.password = std::move(password);
    rest.remove_prefix(at + 1);
  }

  std::size_t hostEnd;
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    hostEnd = close == std::string_view::npos ? 0 : close + 1;
  } else {
    hostEnd = std::min(rest.find(':'), rest.size());
  }
  result.host = rest.substr(0, hostEnd);
  rest.remove_prefix(hostEnd);

  // After a bracketed host anything but ':' is ignored.
  if (!rest.empty() && rest.front() == ':') result.port = convertPort(rest.substr(1));
  return result;
}

std::string maskPassword(std::string_view text) {
  const std::size_t start = authorityStart(text);
  const std::string_view authority = authorityOf(text);
  const std::size_t at = authority.find('@');
  if (at == std::string_view::npos) return std::string(text);
  const std::size_t colon = authority.substr(0, at).find(':');
  if (colon == std::string_view::npos || colon + 1 == at) return std::string(text);
  std::string masked(text.substr(0, start + colon + 1));
  masked += "***";
  masked += text.substr(start + at);
  return masked;
}

}  // namespace foundation::httpproxy
