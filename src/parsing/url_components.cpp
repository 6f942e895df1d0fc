#include "parsing/url_components.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <stdexcept>

namespace foundation::httpproxy {

namespace {

constexpr std::string_view kSchemeSeparator = "://";

// The authority of `url`: after the first "://" (or from the start without one) up to the first
// '/', '?' or '#'. The "://" search covers the whole text, so one inside a query counts too.
struct Authority {
  std::size_t schemeSeparator;  // npos when there is no "://"
  std::size_t start;
  std::string_view text;
};

Authority authorityOf(std::string_view url) {
  Authority authority;
  authority.schemeSeparator = url.find(kSchemeSeparator);
  authority.start = authority.schemeSeparator == std::string_view::npos
                        ? 0
                        : authority.schemeSeparator + kSchemeSeparator.size();
  std::size_t end = authority.start;
  // A plain loop: find_first_of would call memchr over the three delimiters for every byte.
  while (end < url.size() && url[end] != '/' && url[end] != '?' && url[end] != '#') ++end;
  authority.text = url.substr(authority.start, end - authority.start);
  return authority;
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

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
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
  const Authority authority = authorityOf(url);
  if (authority.schemeSeparator != std::string_view::npos) {
    result.scheme = url.substr(0, authority.schemeSeparator);
    result.port = defaultPortForScheme(result.scheme);
  }
  std::string_view rest = authority.text;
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

std::string percentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    decoded += text[i];
  }
  return decoded;
}

}  // namespace foundation::httpproxy
