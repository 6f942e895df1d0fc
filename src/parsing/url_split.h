// Splitting URL-shaped text into views of its scheme, user information, host and port: the one
// reading of URLs that parseURL, the proxy variables and the selector share. The path for the
// common shape is inline, so that the selector, which splits a URL on every call, gets it without
// a call and keeps the pieces in registers; every other text takes the general pass.
//
// The branches that the common shape takes are marked as the likely ones (__builtin_expect), so
// that the compiler lays its path out straight rather than jumping away and back; each mark is
// kept only where taking it out lengthens a path of bench/run (docs/performance.md).
#ifndef HTTPPROXY_SRC_PARSING_URL_SPLIT_H
#define HTTPPROXY_SRC_PARSING_URL_SPLIT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "parsing/byte_scan.h"

namespace foundation::httpproxy {

// The pieces of URL-shaped text as views into it, found in one pass without allocating. Both
// parseURL and the system selector read URLs through it, so the rules live in one place.
struct URLView {
  enum class Port {
    None,        // no ':' after the host: `port` is the scheme's default, or -1
    Given,       // `port` holds the explicit port, never range-checked
    NotANumber,  // no digits after the port colon
    TooLarge,    // the number does not fit an int
  };
  std::string_view scheme;  // text before the first "://"; empty without one
  // The scheme is "http" or "https" exactly (secureWeb() tells which): the answer for most URLs
  // is found without comparing the scheme again.
  bool webScheme = false;
  bool hasUserInfo = false;
  std::string_view userInfo;  // before the authority's first '@', when hasUserInfo
  std::string_view host;      // as written; a bracketed literal keeps its brackets
  Port portStatus = Port::None;
  int port = -1;

  // With webScheme, whether the scheme is "https" rather than "http".
  [[nodiscard]] bool secureWeb() const noexcept { return scheme.size() == 5; }
};

namespace url_split {

inline constexpr std::string_view kSchemeSeparator = "://";

// The bytes the split stops at, by kind: ':' and '@', which end a scheme or a plain host; '/',
// '?' and '#', which also end the authority; ']', which ends a bracketed literal.
enum ByteKind : unsigned { kColon = 1, kAuthorityEnd = 2, kLiteralEnd = 4, kAt = 8 };
inline constexpr unsigned kHostEnd = kColon | kAt;

struct SpecialBytes {
  unsigned char kind[256] = {};  // the ByteKind of each byte, 0 for the others
  constexpr SpecialBytes() {
    kind[static_cast<unsigned char>(':')] = kColon;
    kind[static_cast<unsigned char>('@')] = kAt;
    for (const char c : {'/', '?', '#'}) kind[static_cast<unsigned char>(c)] = kAuthorityEnd;
    kind[static_cast<unsigned char>(']')] = kLiteralEnd;
  }
  constexpr unsigned kindOf(char c) const { return kind[static_cast<unsigned char>(c)]; }
  constexpr bool endsAuthority(char c) const { return kindOf(c) == kAuthorityEnd; }
};

inline constexpr SpecialBytes kSpecial;
static_assert(kSpecial.kindOf(':') == kColon && kSpecial.kindOf('@') == kAt &&
              kSpecial.kindOf('#') == kAuthorityEnd && kSpecial.kindOf(']') == kLiteralEnd &&
              kSpecial.kindOf('[') == 0);

#if defined(__SSE2__)
// Which of the sixteen bytes of `block` are of the kinds in `kWanted`, one bit each.
template <unsigned kWanted>
inline unsigned kindsIn(byte_scan::Block block) noexcept {
  byte_scan::Block found = byte_scan::none();
  if ((kWanted & kAuthorityEnd) != 0) {
    // '/' (0x2F) and '?' (0x3F) are the only bytes that are 0x3F with bit 4 set: one test.
    found = byte_scan::equalWith(block, 0x10, 0x3F) | byte_scan::equal(block, '#');
  }
  if ((kWanted & kColon) != 0) found = found | byte_scan::equal(block, ':');
  if ((kWanted & kAt) != 0) found = found | byte_scan::equal(block, '@');
  if ((kWanted & kLiteralEnd) != 0) found = found | byte_scan::equal(block, ']');
  return byte_scan::hits(found);
}
#endif

// The position of the first byte of a kind in `kWanted` at or after `from`, or url.size(). Most
// of a URL's authority is a host name, so the bytes are tested sixteen at a time where SSE2 is
// available (every x86-64 processor): the last sixteen bytes of the text cover what is left at
// its end, those before `from` left out. Elsewhere, and in a text shorter than that, they are
// tested four at a time through the table.
template <unsigned kWanted>
inline std::size_t nextOfKind(std::string_view url, std::size_t from) noexcept {
  const char* const data = url.data();
  const std::size_t size = url.size();
#if defined(__SSE2__)
  for (; from + 16 <= size; from += 16) {
    const unsigned mask = kindsIn<kWanted>(byte_scan::load(data + from));
    if (__builtin_expect(mask != 0, 1)) return from + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  if (from < size && size >= 16) {
    const std::size_t last = size - 16;
    const unsigned mask = kindsIn<kWanted>(byte_scan::load(data + last)) >> (from - last);
    return mask != 0 ? from + static_cast<std::size_t>(__builtin_ctz(mask)) : size;
  }
#endif
  for (; from + 4 <= size; from += 4) {
    if (((kSpecial.kindOf(data[from]) | kSpecial.kindOf(data[from + 1]) |
          kSpecial.kindOf(data[from + 2]) | kSpecial.kindOf(data[from + 3])) &
         kWanted) != 0) {
      break;
    }
  }
  while (from < size && (kSpecial.kindOf(data[from]) & kWanted) == 0) ++from;
  return from;
}

// The first ':', '@', '/', '?' or '#' at or after `from`, or url.size(); with
// `kAuthorityEndOnly`, the first '/', '?' or '#'.
template <bool kAuthorityEndOnly = false>
inline std::size_t nextSpecial(std::string_view url, std::size_t from) noexcept {
  return nextOfKind < kAuthorityEndOnly ? kAuthorityEnd : kHostEnd | kAuthorityEnd > (url, from);
}

// How many of the eight bytes of `word`, in memory order on a little-endian machine, are ASCII
// digits before the first that is not. A byte is a digit when its high nibble is 3 both as it is
// and with 6 added; a carry out of a byte that is no digit only reaches bytes after it.
inline std::size_t leadingDigits(std::uint64_t word) {
  constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0;
  const std::uint64_t nibbles = (word & kHigh) | (((word + 0x0606060606060606) & kHigh) >> 4);
  const std::uint64_t others = nibbles ^ 0x3333333333333333;  // zero bytes for digits
  return others == 0 ? 8 : static_cast<std::size_t>(__builtin_ctzll(others)) / 8;
}

// The value of the first `count` (1 to 7) bytes of `word`, all digits, in memory order on a
// little-endian machine: moved to the top, behind leading zeros, and combined in pairs, fours
// and eights by multiplication.
inline int digitsValue(std::uint64_t word, std::size_t count) {
  std::uint64_t value = (word - 0x3030303030303030) << (8 * (8 - count));
  value = value * 10 + (value >> 8);
  value = (((value & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
           (((value >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
          32;
  return static_cast<int>(value);
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// The eight bytes of `url` from `from` as one word in `word`, or the fewer there are followed by
// zeros, which are no digits; returns how many of them are leading digits (see leadingDigits).
// Fewer than eight make a port that digitsValue() reads.
inline std::size_t portDigits(std::string_view url, std::size_t from, std::uint64_t& word) {
  word = 0;
  if (__builtin_expect(from + 8 <= url.size(), 1)) {
    std::memcpy(&word, url.data() + from, sizeof word);
  } else {
    for (std::size_t i = from; i < url.size(); ++i) {
      word |= std::uint64_t{static_cast<unsigned char>(url[i])} << (8 * (i - from));
    }
  }
  return leadingDigits(word);
}
#endif

// The length of the scheme of text that starts "http://" or "https://", the most common start
// of all, else 0: compared as one 8-byte word, with the eighth byte masked out for "http://".
inline std::size_t commonScheme(std::string_view url) noexcept {
  if (url.size() < 8) return 0;
  std::uint64_t word;
  std::memcpy(&word, url.data(), sizeof word);
  std::uint64_t https;
  std::uint64_t http;
  std::memcpy(&https, "https://", sizeof https);
  std::memcpy(&http, "http://\0", sizeof http);
  // The masked byte is the one of highest address, whatever the byte order.
  std::uint64_t mask;
  std::memcpy(&mask, "\xff\xff\xff\xff\xff\xff\xff\0", sizeof mask);
  // Summed, not returned in turn: both schemes then take one path, where each had a jump of its
  // own.
  return std::size_t{word == https} * 5 + std::size_t{(word & mask) == http} * 4;
}

// The authority of a URL of the shape most have, which starts at `start` after "http://" or
// "https://" (a scheme of `scheme` bytes) and whose first special byte is at `end`: a host that
// holds no special byte and does not start with '[', then at most ':' and one to seven digits,
// then the end of the text or '/', '?' or '#'. Fills `view` as splitGeneral would and returns
// true; returns false, leaving `view` as it was, for every other shape. With `kPortValue` false
// an explicit port's value is left at 0: the selector only needs to know that the port is
// readable.
template <bool kPortValue = true>
[[gnu::always_inline]] inline bool splitCommonAuthority(std::string_view url, std::size_t scheme,
                                                        std::size_t start, std::size_t end,
                                                        URLView& view) noexcept {
  if (end == start || url[start] == '[') return false;
  const auto endsAuthority = [&](std::size_t i) {
    return __builtin_expect(i == url.size(), 0) || kSpecial.endsAuthority(url[i]);
  };
  int port = scheme == 4 ? 80 : 443;
  URLView::Port status = URLView::Port::None;
  if (!endsAuthority(end)) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The port's digits are read as one word: the eight bytes past the colon, or the fewer there
    // are, followed by zeros, which are no digits. Eight digits or more are left to the general
    // pass, like any other port.
    if (url[end] != ':') return false;
    std::uint64_t word;
    const std::size_t digits = portDigits(url, end + 1, word);
    if (digits == 0 || digits == 8 || !endsAuthority(end + 1 + digits)) return false;
    port = kPortValue ? digitsValue(word, digits) : 0;
    status = URLView::Port::Given;
#else
    return false;
#endif
  }
  view.scheme = std::string_view(url.data(), scheme);
  view.webScheme = true;
  view.host = std::string_view(url.data() + start, end - start);
  view.port = port;
  view.portStatus = status;
  return true;
}

// splitCommonAuthority for the whole of `url`, which need not start with either scheme.
template <bool kPortValue = true>
[[gnu::always_inline]] inline bool splitCommon(std::string_view url, URLView& view) noexcept {
  const std::size_t scheme = commonScheme(url);
  if (scheme == 0) return false;
  const std::size_t start = scheme + kSchemeSeparator.size();
  return splitCommonAuthority<kPortValue>(url, scheme, start, nextSpecial(url, start), view);
}

// Splits any text, in one pass over the authority; out of line, since most URLs never get here.
URLView splitGeneral(std::string_view url) noexcept;

// The general pass from the authority on, which starts at `start` after `scheme` (empty without
// one; `webScheme` as URLView has it) and whose first special byte is at `end`; `port` is the
// scheme's default. splitGeneral ends here, and so does a URL that starts like the common shape
// but is not. With `kPortValue` false a port of one to seven digits is left unread (0).
template <bool kPortValue = true>
URLView splitAuthority(std::string_view url, std::string_view scheme, bool webScheme,
                       std::size_t start, std::size_t end, int port) noexcept;

// A port as std::stoi reads it, from a slice and without copying it: leading white space (as
// isspace sees it in the C locale in force), an optional sign, then decimal digits up to the
// first non-digit. `port` holds the number when `status` is Given. Returned by value, so that
// a caller that splits inline keeps nothing of it in memory.
struct PortReading {
  URLView::Port status;
  int port;
};
PortReading convertPort(std::string_view text) noexcept;

// splitAuthority's pass, for a caller that wants it inline (see splitURL).
template <bool kPortValue>
[[gnu::always_inline]] inline URLView authorityOf(std::string_view url, std::string_view scheme,
                                                  bool webScheme, std::size_t start,
                                                  std::size_t end, int port) noexcept {
  URLView view;
  view.webScheme = webScheme;
  view.scheme = scheme;
  view.port = port;
  // The pieces are cut by position, all within `url`: no bounds to check again.
  const auto slice = [&url](std::size_t from, std::size_t to) {
    return std::string_view(url.data() + from, to - from);
  };
  // Whether the byte a scan stopped at is `c`, rather than the end of the authority.
  const auto is = [&url](std::size_t i, char c) { return i < url.size() && url[i] == c; };
  // The port after `colon`: up to seven digits read as one word, as the common shape reads them
  // (left at 0 unless kPortValue), else by convertPort. The number stops at its first byte that
  // is no digit, and since '/', '?' and '#' are none, the end of the authority is never needed.
  const auto readPort = [&](std::size_t colon) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::uint64_t word;
    const std::size_t digits = portDigits(url, colon + 1, word);
    if (digits > 0 && digits < 8) {
      view.port = kPortValue ? digitsValue(word, digits) : 0;
      view.portStatus = URLView::Port::Given;
      return;
    }
#endif
    const PortReading reading = convertPort(slice(colon + 1, url.size()));
    view.portStatus = reading.status;
    if (reading.status == URLView::Port::Given) view.port = reading.port;
  };
  // The authority ends at the first '/', '?' or '#'. The user information ends at its first
  // '@'; a plain host ends at the first ':' after it (or from the start without one), a
  // bracketed literal at its ']'. Each scan looks for what can come next and for the end.
  std::size_t colon = std::string_view::npos;
  if (is(end, ':')) {
    colon = end;
    // From the start again rather than past the colon, since the bytes before it hold no '@' and
    // no end: so the scan need not wait for the one that found the colon, and runs beside it.
    end = nextOfKind<kAt | kAuthorityEnd>(url, start);
  }
  if (is(end, '@')) {
    view.hasUserInfo = true;
    view.userInfo = slice(start, end);
    const std::size_t hostStart = end + 1;
    // From here on the end of the authority is not needed: the host's scan stops at it, and so
    // does a port's number.
    std::size_t hostEnd;
    colon = std::string_view::npos;
    if (is(hostStart, '[')) {
      const std::size_t close = nextOfKind<kLiteralEnd | kAuthorityEnd>(url, hostStart + 1);
      hostEnd = is(close, ']') ? close + 1 : hostStart;
      // After a bracketed host anything but ':' is ignored.
      if (is(hostEnd, ':')) colon = hostEnd;
    } else {
      hostEnd = nextOfKind<kColon | kAuthorityEnd>(url, hostStart);
      if (is(hostEnd, ':')) colon = hostEnd;
    }
    view.host = slice(hostStart, hostEnd);
    if (colon != std::string_view::npos) readPort(colon);
    return view;
  }
  if (end == start) return view;

  // Without user information the scans so far have found the end.
  std::size_t hostEnd;
  if (url[start] == '[') {
    const std::size_t close = nextOfKind<kLiteralEnd>(slice(0, end), start + 1);
    hostEnd = close == end ? start : close + 1;
  } else {
    hostEnd = colon == std::string_view::npos ? end : colon;
  }
  view.host = slice(start, hostEnd);
  if (hostEnd < end && url[hostEnd] == ':') readPort(hostEnd);
  return view;
}

// The rest of a URL that starts "http://" or "https://" (a scheme of `scheme` bytes) but whose
// authority, from `start` with its first special byte at `end`, is not of the common shape: the
// general pass inline with `kInline`, else a call of splitAuthority. Inline: out of line, the
// view it returns would be copied once more on its way to the caller.
template <bool kPortValue, bool kInline>
[[gnu::always_inline]] inline URLView splitRest(std::string_view url, std::size_t scheme,
                                                std::size_t start, std::size_t end) noexcept {
  const std::string_view schemeText(url.data(), scheme);
  const int port = scheme == 4 ? 80 : 443;
  if constexpr (kInline) {
    return authorityOf<kPortValue>(url, schemeText, true, start, end, port);
  } else {
    return splitAuthority<kPortValue>(url, schemeText, true, start, end, port);
  }
}

}  // namespace url_split

// Calls `use` with the split of `url` and returns what it returns. The view of the common shape
// is built where `use` runs, so that a caller on the hot path keeps it in registers; the rest
// takes a call of the general pass (see splitWebURL for the pass inline).
template <bool kPortValue = true, typename Use>
[[gnu::always_inline]] inline decltype(auto) splitURL(std::string_view url, Use&& use) {
  const std::size_t scheme = url_split::commonScheme(url);
  std::size_t start = 0;
  std::size_t end = 0;
  if (scheme != 0) {
    start = scheme + url_split::kSchemeSeparator.size();
    end = url_split::nextSpecial(url, start);
    URLView view;
    if (url_split::splitCommonAuthority<kPortValue>(url, scheme, start, end, view)) {
      return use(static_cast<const URLView&>(view));
    }
  }
  // One call of `use` serves every text the common shape does not fit, so that `use` is
  // inlined twice, not three times.
  return use(static_cast<const URLView&>(
      scheme == 0 ? url_split::splitGeneral(url)
                  : url_split::splitRest<kPortValue, false>(url, scheme, start, end)));
}

// splitURL with the general pass inline, for text that starts "http://" or "https://"; for any
// other text returns what `other()` returns, so that the caller can split it out of line. That
// split's view comes back through memory; kept out of the caller's frame, it leaves the caller
// nothing in memory and so no stack protector to run. The library's selector takes this; the
// readings keep splitURL, whose general pass stays out of their larger code (docs/performance.md).
template <bool kPortValue = true, typename Use, typename Other>
[[gnu::always_inline]] inline decltype(auto) splitWebURL(std::string_view url, Use&& use,
                                                         Other&& other) {
  const std::size_t scheme = url_split::commonScheme(url);
  if (__builtin_expect(scheme == 0, 0)) return other();
  const std::size_t start = scheme + url_split::kSchemeSeparator.size();
  const std::size_t end = url_split::nextSpecial(url, start);
  URLView view;
  if (url_split::splitCommonAuthority<kPortValue>(url, scheme, start, end, view)) {
    return use(static_cast<const URLView&>(view));
  }
  return use(
      static_cast<const URLView&>(url_split::splitRest<kPortValue, true>(url, scheme, start, end)));
}

// Splits `url` as parseURL does, but never throws and copies nothing; the views point into `url`.
// With `kPortValue` false an explicit port of one to seven digits is left unread (0): enough for
// a caller that only needs to know that it is readable.
template <bool kPortValue = true>
[[nodiscard]] [[gnu::always_inline]] inline URLView splitURL(std::string_view url) noexcept {
  return splitURL<kPortValue>(url, [](const URLView& view) noexcept { return view; });
}

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_PARSING_URL_SPLIT_H
