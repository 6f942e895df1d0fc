#include "readings/curl/curl_url.h"

#include <array>
#include <cstdio>

#include "parsing/ascii.h"
#include "parsing/url_components.h"
#include "readings/case_fold.h"

namespace foundation::httpproxy::readings {

namespace {

// One part of a numeric IPv4 form, or nullopt; values above 2^32 - 1 are refused on the way.
std::optional<std::uint64_t> ipv4Part(std::string_view part) noexcept {
  if (part.empty()) return std::nullopt;
  unsigned base = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    base = 16;
    part.remove_prefix(2);
    if (part.empty()) return std::nullopt;
  } else if (part.size() >= 2 && part[0] == '0') {
    base = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (const char c : part) {
    const int digit = ascii::hexValue(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= base) return std::nullopt;
    value = value * base + static_cast<unsigned>(digit);
    if (value > 0xffffffffu) return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::uint32_t> parseCurlIpv4(std::string_view text) noexcept {
  std::array<std::uint64_t, 4> parts{};
  std::size_t count = 0;
  while (true) {
    if (count == parts.size()) return std::nullopt;
    const std::size_t dot = text.find('.');
    const std::optional<std::uint64_t> part = ipv4Part(text.substr(0, dot));
    if (!part) return std::nullopt;
    parts[count++] = *part;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  std::uint64_t address = 0;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (parts[i] > 255) return std::nullopt;
    address |= parts[i] << (8 * (3 - i));
  }
  const std::uint64_t last = parts[count - 1];
  if (last >> (8 * (4 - (count - 1))) != 0) return std::nullopt;
  return static_cast<std::uint32_t>(address | last);
}

std::string formatIpv4(std::uint32_t address) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xff,
                (address >> 8) & 0xff, address & 0xff);
  return text;
}

std::optional<IpAddress> parseCurlIpv6Literal(std::string_view host) noexcept {
  if (host.size() < 2 || host.front() != '[' || host.back() != ']') return std::nullopt;
  const std::string_view inside = host.substr(1, host.size() - 2);
  if (inside.find(':') == std::string_view::npos) return std::nullopt;
  return parseIp(inside);
}

std::optional<IpAddress> parseCurlZonedIpv6Literal(std::string_view host) noexcept {
  // lib/urlapi.c ipv6_parse() (hostname_check() in 7.88): the hex digits, ':' and '.' up to a
  // '%', then the zone, with "25" passed when more follows it.
  if (host.size() < 4 || host.front() != '[' || host.back() != ']') return std::nullopt;
  const std::string_view inside = host.substr(1, host.size() - 2);
  const std::size_t percent = inside.find('%');
  if (percent == std::string_view::npos) return std::nullopt;
  std::string_view zone = inside.substr(percent + 1);
  if (zone.size() > 2 && zone.substr(0, 2) == "25") zone.remove_prefix(2);
  if (zone.empty() || zone.size() > 15 || zone.find(']') != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view address = inside.substr(0, percent);
  if (address.find(':') == std::string_view::npos) return std::nullopt;
  return parseIp(address);
}

std::string_view guessedCurlScheme(std::string_view host) noexcept {
  for (const std::string_view scheme : {"ftp", "dict", "ldap", "imap", "smtp", "pop3"}) {
    if (host.size() > scheme.size() && host[scheme.size()] == '.' &&
        equalsFolded(host.substr(0, scheme.size()), scheme)) {
      return scheme;
    }
  }
  return "http";
}

std::optional<CurlHost> parseCurlHost(std::string_view host) {
  CurlHost parsed;
  if (!host.empty() && host.front() == '[') {
    const std::optional<IpAddress> address = parseCurlIpv6Literal(host);
    if (!address) return std::nullopt;
    parsed.kind = CurlHost::Kind::Ipv6;
    parsed.text = "[" + formatIpv6(*address) + "]";
    return parsed;
  }
  // A numeric IPv4 form is read before anything is decoded: "%30x0a.1.2.3" is the name
  // "0x0a.1.2.3" (lib/urlapi.c parse_authority(): ipv4_normalize(), then decode_host()).
  if (const std::optional<std::uint32_t> address = parseCurlIpv4(host)) {
    parsed.kind = CurlHost::Kind::Ipv4;
    parsed.ipv4 = *address;
    parsed.text = formatIpv4(*address);
    return parsed;
  }
  parsed.text = percentDecode(host);
  if (parsed.text.empty()) return std::nullopt;
  for (const char c : parsed.text) {
    if (!isCurlHostByte(c) && c != '%') return std::nullopt;  // a '%' no escape stands
  }
  return parsed;
}

std::optional<CurlProxyValue> parseCurlProxy(std::string_view value) {
  for (const char c : value) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == '\x7f') return std::nullopt;
  }
  CurlProxyValue proxy;
  std::string_view rest = value;
  bool schemeGiven = false;
  std::size_t length = 0;
  if (!rest.empty() && ascii::isLetter(rest[0])) {
    while (length < rest.size() && ascii::isSchemeCharacter(rest[length])) ++length;
    schemeGiven = length + 1 < rest.size() && rest[length] == ':' && rest[length + 1] == '/';
  }
  if (schemeGiven) {
    for (const char c : rest.substr(0, length)) proxy.scheme += ascii::toLower(c);
    rest.remove_prefix(length + 1);
    std::size_t slashes = 0;
    while (slashes < rest.size() && rest[slashes] == '/') ++slashes;
    if (slashes > 3) return std::nullopt;
    rest.remove_prefix(slashes);
  } else {
    proxy.scheme = "http";
  }
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  const std::size_t at = authority.find('@');
  if (at != std::string_view::npos) {
    const std::string_view userInfo = authority.substr(0, at);
    const std::size_t colon = userInfo.find(':');
    proxy.hasUserInfo = true;
    proxy.user = percentDecode(userInfo.substr(0, colon));
    if (colon != std::string_view::npos) proxy.password = percentDecode(userInfo.substr(colon + 1));
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  bool colon = false;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      colon = true;
      port = after.substr(1);
    }
  } else if (const std::size_t found = authority.find(':'); found != std::string_view::npos) {
    host = authority.substr(0, found);
    colon = true;
    port = authority.substr(found + 1);
  }
  if (colon && port.empty() && !schemeGiven) return std::nullopt;
  if (!port.empty()) {
    long number = 0;
    for (const char c : port) {
      if (!ascii::isDigit(c)) return std::nullopt;
      number = number * 10 + (c - '0');
      if (number > 65535) return std::nullopt;
    }
    proxy.port = static_cast<int>(number);
  }
  // Without a scheme, libcurl guesses one from the host's first label (CURLU_GUESS_SCHEME in
  // parse_proxy()), as for a request URL: "ftp.corp.example:3128" is an ftp proxy, which it
  // refuses ("Unsupported proxy scheme").
  if (!schemeGiven) proxy.scheme = std::string(guessedCurlScheme(host));
  std::optional<CurlHost> parsed = parseCurlHost(host);
  if (!parsed) return std::nullopt;
  proxy.host = std::move(*parsed);
  return proxy;
}

}  // namespace foundation::httpproxy::readings
