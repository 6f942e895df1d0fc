/*
 * Turns address and range text into sixteen bytes, tests whether a range holds an address, and
 * writes addresses back as text. IPv4 is held as an IPv4-mapped IPv6 address, so comparing the
 * first twelve bytes tells the two kinds apart. parseIpRange() gets its base from parseIp(), which
 * sends text with a colon to the IPv6 parser and the rest to the IPv4 one; contains() then
 * compares leading bits. A parser must use up its whole text, or it fails.
 */
#include "readings/address.h"

#include <cstddef>
#include <cstdio>

#include "parsing/ascii.h"

namespace foundation::httpproxy::readings {

namespace {

constexpr std::array<std::uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

// Four dotted decimal parts into `out`; no leading zeros, as Go rejects them since 1.17.
bool parseIpv4(std::string_view text, std::uint8_t* out) noexcept {
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (text.empty() || text.front() != '.') return false;
      text.remove_prefix(1);
    }
    std::size_t digits = 0;
    unsigned value = 0;
    while (digits < text.size() && ascii::isDigit(text[digits])) {
      value = value * 10 + static_cast<unsigned>(text[digits] - '0');
      if (++digits > 3) return false;
    }
    // "0" passes but "01" does not; the loop lets through at most three digits, so 999 is the
    // largest value tested here.
    if (digits == 0 || value > 255 || (digits > 1 && text.front() == '0')) return false;
    out[part] = static_cast<std::uint8_t>(value);
    text.remove_prefix(digits);
  }
  return text.empty();
}

// Builds the address in a local array and copies it out only on success, so a rejected text leaves
// `out` untouched.
bool parseIpv6(std::string_view text, std::uint8_t* out, HexGroups groups) noexcept {
  std::array<std::uint8_t, 16> bytes{};
  int filled = 0;     // bytes written
  int ellipsis = -1;  // where "::" stands, in bytes
  if (text.size() >= 2 && text[0] == ':' && text[1] == ':') {
    ellipsis = 0;
    text.remove_prefix(2);
    if (text.empty()) {
      std::copy(bytes.begin(), bytes.end(), out);
      return true;
    }
  }
  while (filled < 16) {
    // A dotted IPv4 tail takes the last four bytes.
    std::size_t digits = 0;
    unsigned value = 0;
    while (digits < text.size() && ascii::isHexDigit(text[digits])) {
      value = value * 16 + static_cast<unsigned>(ascii::hexValue(text[digits]));
      ++digits;
      // UpToFour refuses "00001" for its length; otherwise only the value counts, and it passes as
      // 1. Testing after each digit also keeps `value` from overflowing.
      if (groups == HexGroups::UpToFour ? digits > 4 : value > 0xFFFF) return false;
    }
    if (digits < text.size() && text[digits] == '.') {
      // The four bytes must fit, and without "::" they must come right after six full groups.
      if (filled > 12 || (ellipsis < 0 && filled != 12)) return false;
      if (!parseIpv4(text, bytes.data() + filled)) return false;
      filled += 4;
      text = {};
      break;
    }
    if (digits == 0) return false;
    bytes[static_cast<std::size_t>(filled)] = static_cast<std::uint8_t>(value >> 8);
    bytes[static_cast<std::size_t>(filled) + 1] = static_cast<std::uint8_t>(value);
    filled += 2;
    text.remove_prefix(digits);
    if (text.empty()) break;
    // Refuses a lone colon at the end, which also guarantees a character to look at once this one
    // is removed.
    if (text.front() != ':' || text.size() == 1) return false;
    text.remove_prefix(1);
    if (text.front() == ':') {
      if (ellipsis >= 0) return false;
      ellipsis = filled;
      text.remove_prefix(1);
      if (text.empty()) break;
    }
  }
  if (!text.empty()) return false;
  if (ellipsis < 0) {
    if (filled != 16) return false;
  } else {
    if (filled == 16) return false;  // "::" must stand for at least one group
    const int gap = 16 - filled;
    // Moves what followed "::" to the end, last byte first because the two places can overlap. For
    // "1::2", `filled` is 4, `ellipsis` 2 and `gap` 12: bytes 2 and 3 go to 14 and 15, then bytes
    // 2 to 13 are cleared.
    for (int i = filled - 1; i >= ellipsis; --i) {
      bytes[static_cast<std::size_t>(i + gap)] = bytes[static_cast<std::size_t>(i)];
    }
    for (int i = ellipsis; i < ellipsis + gap; ++i) bytes[static_cast<std::size_t>(i)] = 0;
  }
  std::copy(bytes.begin(), bytes.end(), out);
  return true;
}

// With 12 bits, the first byte is compared whole and the second under the mask 0xf0; with 0 bits
// nothing is read and any two addresses agree.
bool sharesBits(const std::uint8_t* a, const std::uint8_t* b, int bits) noexcept {
  for (int i = 0; bits > 0; ++i, bits -= 8) {
    const auto mask = static_cast<std::uint8_t>(bits >= 8 ? 0xff : 0xff << (8 - bits));
    if ((a[i] & mask) != (b[i] & mask)) return false;
  }
  return true;
}

}  // namespace

bool IpAddress::isV4() const noexcept {
  return std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), bytes.begin());
}

bool IpAddress::isLoopback() const noexcept {
  if (isV4()) return bytes[12] == 127;
  for (std::size_t i = 0; i < 15; ++i) {
    if (bytes[i] != 0) return false;
  }
  return bytes[15] == 1;
}

std::optional<IpAddress> parseIp(std::string_view text, HexGroups groups) noexcept {
  IpAddress address;
  if (text.find(':') == std::string_view::npos) {
    std::copy(kMappedPrefix.begin(), kMappedPrefix.end(), address.bytes.begin());
    if (!parseIpv4(text, address.bytes.data() + 12)) return std::nullopt;
    return address;
  }
  if (!parseIpv6(text, address.bytes.data(), groups)) return std::nullopt;
  return address;
}

std::optional<IpRange> parseIpRange(std::string_view text, HexGroups groups) noexcept {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view bitsText = text.substr(slash + 1);
  // Go's dtoi(): decimal digits, leading zeros and all, without a sign; 0xFFFFFF or more fails.
  if (bitsText.empty()) return std::nullopt;
  int bits = 0;
  for (const char c : bitsText) {
    if (!ascii::isDigit(c)) return std::nullopt;
    bits = bits * 10 + (c - '0');
    // Checked at every digit, so that a long run of digits cannot overflow `bits`.
    if (bits >= 0xFFFFFF) return std::nullopt;
  }
  const std::string_view addressText = text.substr(0, slash);
  const std::optional<IpAddress> base = parseIp(addressText, groups);
  if (!base) return std::nullopt;
  // The range's kind is that of its text: "10.0.0.0/8" is IPv4, "::ffff:10.0.0.0/104" IPv6
  // text for an IPv4 range.
  const bool v4Text = addressText.find(':') == std::string_view::npos;
  if (bits > (v4Text ? 32 : 128)) return std::nullopt;
  IpRange range;
  range.base = *base;
  range.v4 = base->isV4();
  range.bits = v4Text ? bits : (range.v4 ? bits - 96 : bits);
  if (range.v4 && range.bits < 0) {
    // An IPv6 mask shorter than the mapped prefix: Go's mask then no longer fits the four bytes.
    return std::nullopt;
  }
  return range;
}

bool IpRange::contains(const IpAddress& address) const noexcept {
  if (address.isV4() != v4) return false;
  if (v4) return sharesBits(base.bytes.data() + 12, address.bytes.data() + 12, bits);
  return sharesBits(base.bytes.data(), address.bytes.data(), bits);
}

Ipv6Text formatIpv6Text(const IpAddress& address) noexcept {
  std::array<unsigned, 8> groups{};
  for (std::size_t i = 0; i < groups.size(); ++i) {
    groups[i] = (static_cast<unsigned>(address.bytes[2 * i]) << 8) | address.bytes[2 * i + 1];
  }
  std::size_t bestStart = groups.size();
  std::size_t bestLength = 0;
  for (std::size_t i = 0; i < groups.size();) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < groups.size() && groups[end] == 0) ++end;
    // Strictly longer, so the first of two equally long runs of zeros is the one shortened.
    if (end - i > bestLength) {
      bestStart = i;
      bestLength = end - i;
    }
    i = end;
  }
  // A single zero group is written as "0"; the start then lies past the last group, where the loop
  // below never meets it.
  if (bestLength < 2) bestStart = groups.size();
  const bool ipv4Tail =
      bestStart == 0 && (bestLength == 6 || (bestLength == 5 && groups[5] == 0xffff));
  Ipv6Text text;
  const auto put = [&text](const char* piece) {
    while (*piece != '\0') text.bytes[text.length++] = *piece++;
  };
  char piece[32];
  for (std::size_t i = 0; i < groups.size(); ++i) {
    if (i == bestStart) {
      // Past the start, the group before has already written its own colon, so one more completes
      // the "::".
      put(i == 0 ? "::" : ":");
      i += bestLength - 1;
      continue;
    }
    if (ipv4Tail && i == 6) {
      std::snprintf(piece, sizeof piece, "%u.%u.%u.%u", groups[6] >> 8, groups[6] & 0xff,
                    groups[7] >> 8, groups[7] & 0xff);
      put(piece);
      break;
    }
    std::snprintf(piece, sizeof piece, i + 1 < groups.size() ? "%x:" : "%x", groups[i]);
    put(piece);
  }
  return text;
}

std::string formatIpv6(const IpAddress& address) {
  return std::string(formatIpv6Text(address).view());
}

std::string formatAddress(const IpAddress& address) {
  if (!address.isV4()) return formatIpv6(address);
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", address.bytes[12], address.bytes[13],
                address.bytes[14], address.bytes[15]);
  return text;
}

}  // namespace foundation::httpproxy::readings
