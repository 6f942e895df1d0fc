#include "argument_checks.h"

#include <array>
#include <cstddef>

namespace foundation::httpproxy::tool {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// What each byte is to the scan of a URL's authority: one that ends it, the '@' that ends user
// information, a blank or control byte, or any other.
enum : unsigned char { kPlain, kEnd, kAt, kBlankOrControl };
constexpr std::array<unsigned char, 256> kAuthorityBytes = [] {
  std::array<unsigned char, 256> kinds{};
  for (std::size_t byte = 0; byte <= 0x20; ++byte) kinds[byte] = kBlankOrControl;
  kinds[0x7f] = kBlankOrControl;
  kinds['/'] = kinds['?'] = kinds['#'] = kEnd;
  kinds['@'] = kAt;
  return kinds;
}();
static_assert(kAuthorityBytes[' '] == kBlankOrControl && kAuthorityBytes['\t'] == kBlankOrControl &&
              kAuthorityBytes['!'] == kPlain && kAuthorityBytes['~'] == kPlain &&
              kAuthorityBytes[0x80] == kPlain && kAuthorityBytes['#'] == kEnd);

// The host and port of an authority (user information already taken off), the port's text with
// its ':' left out; a bracketed IPv6 address keeps its brackets.
struct HostPort {
  std::string_view host;
  std::string_view port;
  bool hasPort = false;
};

HostPort splitHostPort(std::string_view authority) {
  HostPort split;
  std::size_t hostEnd = authority.size();
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    hostEnd = close == std::string_view::npos ? authority.size() : close + 1;
    if (hostEnd < authority.size() && authority[hostEnd] != ':') {
      // Text after the brackets that is no port: left in the port, which then is refused.
      split.host = authority.substr(0, hostEnd);
      split.port = authority.substr(hostEnd);
      split.hasPort = true;
      return split;
    }
  } else {
    const std::size_t colon = authority.find(':');
    if (colon != std::string_view::npos) hostEnd = colon;
  }
  split.host = authority.substr(0, hostEnd);
  if (hostEnd < authority.size()) {
    split.port = authority.substr(hostEnd + 1);
    split.hasPort = true;
  }
  return split;
}

// The port's digits as a number up to 65536 (anything larger reads 65536), or -1 when it is not
// one to five digits.
long portValue(std::string_view port) {
  if (port.empty()) return -1;
  long value = 0;
  for (const char c : port) {
    if (!isDigit(c)) return -1;
    value = value * 10 + (c - '0');
    if (value > 65535) value = 65536;
  }
  return value;
}

}  // namespace

std::string proxyRefusal(std::string_view specification) {
  std::string_view rest = specification;
  const std::size_t scheme = rest.find("://");
  if (scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  const HostPort split = splitHostPort(authority);
  std::string port;
  if (split.hasPort) {
    const long value = portValue(split.port);
    if (split.port.empty()) {
      port = "its port is empty";
    } else if (value < 0) {
      port = "its port is not a decimal number, or text follows it";
    } else if (value > 65535) {
      port = "its port is past 65535";
    }
  }
  if (!split.host.empty()) return port;
  return port.empty() ? "it has no host" : "it has no host, and " + port;
}

std::string unfetchableReason(std::string_view url) {
  const std::size_t scheme = url.find(':');
  if (scheme == std::string_view::npos || scheme == 0) return "it has no scheme";
  if (url.substr(scheme + 1, 2) != "//") return "it has no host";
  // One pass over the authority, a table lookup a byte, since the command asks this of every URL
  // it answers: where it ends, where its host starts (after the last '@'), and the first blank or
  // control byte after that.
  std::size_t end = scheme + 3;
  std::size_t hostStart = end;
  std::size_t bad = std::string_view::npos;
  for (; end < url.size(); ++end) {
    const unsigned char kind = kAuthorityBytes[static_cast<unsigned char>(url[end])];
    if (kind == kPlain) continue;
    if (kind == kEnd) break;
    if (kind == kAt) {
      hostStart = end + 1;
      bad = std::string_view::npos;
    } else if (bad == std::string_view::npos) {
      bad = end;
    }
  }
  const HostPort split = splitHostPort(url.substr(hostStart, end - hostStart));
  if (split.host.empty() || split.host == "[]") return "it has no host";
  if (bad < hostStart + split.host.size()) return "its host holds a blank or a control byte";
  if (split.hasPort && portValue(split.port) > 65535) return "its port is past 65535";
  return "";
}

}  // namespace foundation::httpproxy::tool
