#include "parsing/url_components.h"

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
  const char* next = text.data();
  const char* const end = next + text.size();
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  bool negative = false;
  if (next == end || !isDigit(*next)) {
    while (next != end && std::isspace(static_cast<unsigned char>(*next))) ++next;
    if (next != end && (*next == '+' || *next == '-')) negative = *next++ == '-';
    if (next == end || !isDigit(*next)) return URLView::Port::NotANumber;
  }
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  long long value = 0;
  for (; next != end && isDigit(*next); ++next) {
    value = value * 10 + (*next - '0');
    if (value > limit) return URLView::Port::TooLarge;
  }
  port = static_cast<int>(negative ? -value : value);
  return URLView::Port::Given;
}

enum class ByteClass : unsigned char { Plain, EndsAuthority, At, Colon };

struct ByteClasses {
  ByteClass classes[256] = {};
  constexpr ByteClasses() {
    classes[static_cast<unsigned char>('/')] = ByteClass::EndsAuthority;
    classes[static_cast<unsigned char>('?')] = ByteClass::EndsAuthority;
    classes[static_cast<unsigned char>('#')] = ByteClass::EndsAuthority;
    classes[static_cast<unsigned char>('@')] = ByteClass::At;
    classes[static_cast<unsigned char>(':')] = ByteClass::Colon;
  }
  constexpr ByteClass operator[](unsigned char byte) const { return classes[byte]; }
};

// A table, because testing each byte against four characters in turn costs three times as much.
constexpr ByteClasses kByteClasses;

// The first "://" in `url`. A byte loop: the scheme is short, and a general substring search
// costs more to set up than it saves.
std::size_t findSchemeSeparator(std::string_view url) {
  for (std::size_t i = 0; i + 2 < url.size(); ++i) {
    if (url[i] == ':' && url[i + 1] == '/' && url[i + 2] == '/') return i;
  }
  return std::string_view::npos;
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
  const std::size_t separator = findSchemeSeparator(url);
  std::size_t start = 0;
  if (separator != std::string_view::npos) {
    view.scheme = url.substr(0, separator);
    view.port = defaultPortForScheme(view.scheme);
    start = separator + kSchemeSeparator.size();
  }
  // One pass over the authority, which ends at the first '/', '?' or '#': it notes the first
  // '@' and the first ':' after it (or from the start without one), where a plain host ends.
  std::size_t end = start;
  std::size_t at = std::string_view::npos;
  std::size_t colon = std::string_view::npos;
  const auto classOf = [&](std::size_t i) {
    return kByteClasses[static_cast<unsigned char>(url[i])];
  };
  for (; end < url.size(); ++end) {
    // Four plain bytes at a time: most of an authority is a host name.
    while (end + 4 <= url.size() && (static_cast<unsigned char>(classOf(end)) |
                                     static_cast<unsigned char>(classOf(end + 1)) |
                                     static_cast<unsigned char>(classOf(end + 2)) |
                                     static_cast<unsigned char>(classOf(end + 3))) == 0) {
      end += 4;
    }
    if (end == url.size()) break;
    const ByteClass kind = classOf(end);
    if (kind == ByteClass::Plain) continue;
    if (kind == ByteClass::EndsAuthority) break;
    if (kind == ByteClass::At) {
      if (at == std::string_view::npos) {
        at = end;
        colon = std::string_view::npos;
      }
    } else if (colon == std::string_view::npos) {
      colon = end;
    }
  }
  if (end == start) return view;

  std::size_t hostStart = start;
  if (at != std::string_view::npos) {
    view.hasUserInfo = true;
    view.userInfo = url.substr(start, at - start);
    hostStart = at + 1;
  }
  std::size_t hostEnd;
  if (hostStart < end && url[hostStart] == '[') {
    std::size_t close = hostStart;
    while (close < end && url[close] != ']') ++close;
    hostEnd = close == end ? hostStart : close + 1;
  } else {
    hostEnd = colon == std::string_view::npos ? end : colon;
  }
  view.host = url.substr(hostStart, hostEnd - hostStart);
  std::string_view rest = url.substr(hostEnd, end - hostEnd);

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
