// URL pieces as libcurl 7.88's URL parser reads them (curl 7.88.1 lib/urlapi.c: parseurl(),
// parse_hostname_login(), hostname_check() and ipv4_normalize(), which reads "0x7f.1" as
// 127.0.0.1), for the curl reading: the proxy variables' values, and the hosts that its no_proxy
// is matched against. Nothing is looked up.
#ifndef HTTPPROXY_SRC_READINGS_CURL_URL_H
#define HTTPPROXY_SRC_READINGS_CURL_URL_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "parsing/ascii.h"
#include "readings/address.h"

namespace foundation::httpproxy::readings {

// curl's numeric IPv4 forms: one to four parts separated by '.', each decimal, octal after a
// leading '0' or hexadecimal after "0x", every part but the last at most 255 and the last
// filling the bytes left ("1.2.3" is 1.2.0.3, "0x7f.1" is 127.0.0.1, "2130706433" is
// 127.0.0.1). nullopt for anything else, a trailing '.' included: curl keeps such a host as a
// name.
std::optional<std::uint32_t> parseCurlIpv4(std::string_view text) noexcept;

// Dotted decimal of `address` in host byte order.
std::string formatIpv4(std::uint32_t address);

// The bytes libcurl lets stand in a decoded host name, besides a '%' that starts no escape.
constexpr bool isCurlHostByte(char c) noexcept {
  return ascii::isLetter(c) || ascii::isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~' ||
         c == '|';
}

// A bracketed IPv6 literal, "[2001:db8::1]", as libcurl accepts it: an IPv6 address (an IPv4 one
// in brackets is refused), without a zone. Nullopt for anything else.
std::optional<IpAddress> parseCurlIpv6Literal(std::string_view host) noexcept;

// The address of a bracketed IPv6 literal with a zone, "[fe80::1%25eth0]", as libcurl's URL
// parser takes it: the zone (after "%25" or a bare '%', 1 to 15 bytes up to the ']') dropped, the
// address kept. Nullopt without a zone, or for one that libcurl refuses.
std::optional<IpAddress> parseCurlZonedIpv6Literal(std::string_view host) noexcept;

// The scheme libcurl guesses for a URL or proxy written without one, from its host's first label
// in any letter case (lib/urlapi.c, CURLU_GUESS_SCHEME): "ftp.", "dict.", "ldap.", "imap.",
// "smtp." and "pop3." give theirs, any other host "http".
std::string_view guessedCurlScheme(std::string_view host) noexcept;

// A host as curl holds it after parsing a URL.
struct CurlHost {
  enum class Kind { Name, Ipv4, Ipv6 };
  Kind kind = Kind::Name;
  std::string text;        // a name percent-decoded, an address in curl's form (IPv6 bracketed)
  std::uint32_t ipv4 = 0;  // Kind::Ipv4
};

// `host` as written in a URL's authority (a bracketed IPv6 literal keeps its brackets):
// percent-decoded, a numeric IPv4 form normalized, an IPv6 literal written in curl's form.
// nullopt where curl refuses the host: empty, a byte outside letters, digits and "-._~|%" once
// decoded, an invalid IPv6 literal, or one with a zone, which this reading does not carry.
std::optional<CurlHost> parseCurlHost(std::string_view host);

// A proxy variable's value as curl reads it: an optional "scheme:" followed by one to three
// '/', otherwise http; user information up to the authority's first '@', split at its first
// ':' and percent-decoded (a '%' not followed by two hex digits is kept); the host; a port of
// decimal digits up to 65535. Path, query and fragment are ignored.
struct CurlProxyValue {
  std::string scheme;  // lower case
  bool hasUserInfo = false;
  std::string user;
  std::string password;
  CurlHost host;
  int port = -1;  // -1: none written
};
// nullopt where curl refuses the value: a byte from 0x00 to 0x20 or 0x7f anywhere, no host, a
// bad host or port, an empty port after a host without scheme, or four or more '/'.
std::optional<CurlProxyValue> parseCurlProxy(std::string_view value);

}  // namespace foundation::httpproxy::readings

#endif  // HTTPPROXY_SRC_READINGS_CURL_URL_H
