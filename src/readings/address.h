// IP addresses and address ranges written as text, for the readings of no_proxy that match hosts
// written as addresses. Nothing is looked up: a name is never an address here.
#ifndef HTTPPROXY_SRC_READINGS_ADDRESS_H
#define HTTPPROXY_SRC_READINGS_ADDRESS_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace foundation::httpproxy::readings {

// An address as sixteen bytes; an IPv4 address is held in its IPv4-mapped form (::ffff:a.b.c.d),
// as Go's net.IP holds it, so that the two spellings of one address compare equal.
struct IpAddress {
  std::array<std::uint8_t, 16> bytes{};

  // Whether it is an IPv4 address, in either spelling.
  bool isV4() const noexcept;
  // 127.0.0.0/8 or ::1.
  bool isLoopback() const noexcept;
  bool operator==(const IpAddress& other) const noexcept { return bytes == other.bytes; }
};

// How long an IPv6 group may be written: netip.ParseAddr's four hex digits, on which Go's
// net.ParseIP rests since Go 1.21 (src/net/ip.go parseIP() in Debian's golang-1.21-src), or
// any number of them while the value fits 16 bits, as Go 1.19's own parser took them.
enum class HexGroups { UpToFour, LeadingZeros };

// Dotted decimal of four parts from 0 to 255 without leading zeros ("192.0.2.1"), or IPv6 text
// with at most one "::" and an optional dotted IPv4 tail ("2001:db8::1", "::ffff:192.0.2.1"),
// without brackets or zone; nullopt for anything else. These are the texts Go's net.ParseIP
// accepts.
std::optional<IpAddress> parseIp(std::string_view text,
                                 HexGroups groups = HexGroups::UpToFour) noexcept;

// An address range "address/bits", as Go's net.ParseCIDR reads it: an IPv4 address with 0 to 32
// bits, or an IPv6 one with 0 to 128, the bits in decimal with leading zeros allowed (dtoi()).
struct IpRange {
  IpAddress base;
  int bits = 0;     // of `base` that a contained address shares
  bool v4 = false;  // an IPv4 range: it contains IPv4 addresses only, an IPv6 one IPv6 only

  bool contains(const IpAddress& address) const noexcept;
};
std::optional<IpRange> parseIpRange(std::string_view text,
                                    HexGroups groups = HexGroups::UpToFour) noexcept;

// The form curl writes an IPv6 address in, and the shortest that Go and inet_ntop write: lower-case
// hexadecimal without leading zeros, the longest run of two or more zero groups (the first of equal
// runs) as "::", and an IPv4 tail for IPv4-mapped and IPv4-compatible addresses
// ("::ffff:192.0.2.1"). No brackets.
std::string formatIpv6(const IpAddress& address);
// The same text in a buffer of its own, for a lookup that allocates nothing.
struct Ipv6Text {
  std::array<char, 48> bytes{};
  std::size_t length = 0;
  std::string_view view() const noexcept { return {bytes.data(), length}; }
};
Ipv6Text formatIpv6Text(const IpAddress& address) noexcept;

// An address as text: dotted decimal for IPv4, formatIpv6() for IPv6.
std::string formatAddress(const IpAddress& address);

}  // namespace foundation::httpproxy::readings

#endif  // HTTPPROXY_SRC_READINGS_ADDRESS_H
