#include "parsing/url_components.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <stdexcept>
#include <utility>

namespace foundation::httpproxy {

namespace {

constexpr std::string_view kSchemeSeparator = "://";

// std::stoi's rules, applied to a slice without copying it: leading white space (as isspace sees
// it in the C locale in force), an optional sign, then decimal digits up to the first non-digit.
URLView::Port convertPort(std::string_view text, int& port) noexcept {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) {
    return URLView::Port::NotANumber;
  }
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > limit) return URLView::Port::TooLarge;
  }
  port = static_cast<int>(negative ? -value : value);
  return URLView::Port::Given;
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

URLView splitURL(std::string_view url) noexcept {
  URLView view;
  // The "://" search covers the whole text, so one inside a query counts too.
  const std::size_t separator = url.find(kSchemeSeparator);
  std::size_t start = 0;
  if (separator != std::string_view::npos) {
    view.scheme = url.substr(0, separator);
    view.port = defaultPortForScheme(view.scheme);
    start = separator + kSchemeSeparator.size();
  }
  // The authority ends at the first '/', '?' or '#'. A plain loop: find_first_of would call
  // memchr over the three delimiters for every byte.
  std::size_t end = start;
  while (end < url.size() && url[end] != '/' && url[end] != '?' && url[end] != '#') ++end;
  std::string_view rest = url.substr(start, end - start);
  if (rest.empty()) return view;

  const std::size_t at = rest.find('@');
  if (at != std::string_view::npos) {
    view.hasUserInfo = true;
    view.userInfo = rest.substr(0, at);
    rest.remove_prefix(at + 1);
  }

  std::size_t hostEnd;
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    hostEnd = close == std::string_view::npos ? 0 : close + 1;
  } else {
    hostEnd = std::min(rest.find(':'), rest.size());
  }
  view.host = rest.substr(0, hostEnd);
  rest.remove_prefix(hostEnd);

  // After a bracketed host anything but ':' is ignored.
  if (!rest.empty() && rest.front() == ':')
    view.portStatus = convertPort(rest.substr(1), view.port);
  return view;
}

URLComponents parseURL(std::string_view url) {
  const URLView view = splitURL(url);
  if (view.portStatus == URLView::Port::NotANumber) throw std::invalid_argument("stoi");
  if (view.portStatus == URLView::Port::TooLarge) throw std::out_of_range("stoi");
  URLComponents result;
  result.scheme = view.scheme;
  result.host = view.host;
  result.port = view.port;
  if (view.hasUserInfo) {
    auto [username, password] = splitAtFirstColon(view.userInfo);
    result.userInfo.present = true;
    result.userInfo.username = std::move(username);
    result.userInfo.password = std::move(password);
  }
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
