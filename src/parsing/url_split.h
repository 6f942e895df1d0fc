// The URL splitter behind splitURL, inline so that the selector, which splits a URL on every call,
// gets it without a call and keeps the pieces in registers. Everything else uses splitURL.
#ifndef HTTPPROXY_SRC_PARSING_URL_SPLIT_H
#define HTTPPROXY_SRC_PARSING_URL_SPLIT_H

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "parsing/url_components.h"

namespace foundation::httpproxy::url_split {

inline constexpr std::string_view kSchemeSeparator = "://";

// std::stoi's rules on a slice, for the ports the inline path leaves to it.
URLView::Port convertPort(std::string_view text, int& port) noexcept;

// The first "://" in `url` at or after `from`.
std::size_t findSchemeSeparator(std::string_view url, std::size_t from);

// The bytes that end a scheme or a plain host: ':' and '@', and '/', '?' and '#', which also end
// the authority.
struct SpecialBytes {
  unsigned char kind[256] = {};  // 0 for other bytes, 1 for ':' and '@', 2 for '/', '?' and '#'
  constexpr SpecialBytes() {
    for (const char c : {':', '@'}) kind[static_cast<unsigned char>(c)] = 1;
    for (const char c : {'/', '?', '#'}) kind[static_cast<unsigned char>(c)] = 2;
  }
  constexpr unsigned kindOf(char c) const { return kind[static_cast<unsigned char>(c)]; }
  constexpr bool operator[](char c) const { return kindOf(c) != 0; }
  constexpr bool endsAuthority(char c) const { return kind[static_cast<unsigned char>(c)] == 2; }
};

inline constexpr SpecialBytes kSpecial;

// The position of the first special byte at or after `from`, or url.size(). Most of a URL's
// authority is a host name, so the bytes are tested sixteen at a time where SSE2 is available
// (every x86-64 processor), and four at a time through a table elsewhere and at the end.
inline std::size_t nextSpecial(std::string_view url, std::size_t from) noexcept {
  const char* const data = url.data();
  const std::size_t size = url.size();
#if defined(__SSE2__)
  for (; from + 16 <= size; from += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + from));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(':')),
                                  _mm_cmpeq_epi8(block, _mm_set1_epi8('/'))),
                     _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('?')),
                                               _mm_cmpeq_epi8(block, _mm_set1_epi8('#'))),
                                  _mm_cmpeq_epi8(block, _mm_set1_epi8('@'))));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return from + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  for (; from + 4 <= size; from += 4) {
    if ((kSpecial.kindOf(data[from]) | kSpecial.kindOf(data[from + 1]) |
         kSpecial.kindOf(data[from + 2]) | kSpecial.kindOf(data[from + 3])) != 0) {
      break;
    }
  }
  while (from < size && !kSpecial[data[from]]) ++from;
  return from;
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
  if (word == https) return 5;
  // The masked byte is the one of highest address, whatever the byte order.
  std::uint64_t mask;
  std::memcpy(&mask, "\xff\xff\xff\xff\xff\xff\xff\0", sizeof mask);
  return (word & mask) == http ? 4 : 0;
}

// The selector only asks whether a port is readable, never for its value: with `kPortValue`
// false, a port of plain digits that the fast path reads leaves `port` at 0.
template <bool kPortValue = true>
[[gnu::always_inline]] inline URLView split(std::string_view url) noexcept {
  URLView view;
  // The "://" search covers the whole text, so one inside a query counts too. No ':' stands
  // before the first special byte, so when that one does not start "://" the search goes on
  // from there.
  std::size_t separator = commonScheme(url);
  std::size_t start = 0;
  std::size_t end = 0;  // the first special byte of the authority
  if (separator != 0) {
    view.scheme = url.substr(0, separator);
    view.port = separator == 4 ? 80 : 443;
  } else {
    end = nextSpecial(url, 0);
    separator = url.substr(end, kSchemeSeparator.size()) == kSchemeSeparator
                    ? end
                    : findSchemeSeparator(url, end);
    if (separator != std::string_view::npos) {
      view.scheme = url.substr(0, separator);
      view.port = defaultPortForScheme(view.scheme);
    }
  }
  if (separator != std::string_view::npos) {
    start = separator + kSchemeSeparator.size();
    end = nextSpecial(url, start);
  }
  // One pass over the authority, which ends at the first '/', '?' or '#': it notes the first
  // '@' and the first ':' after it (or from the start without one), where a plain host ends.
  std::size_t at = std::string_view::npos;
  std::size_t colon = std::string_view::npos;
  const auto endsAuthority = [&](std::size_t i) {
    return i == url.size() || kSpecial.endsAuthority(url[i]);
  };
  // The common shapes first, finished without the general pass: a plain host alone, or with a
  // port of plain digits (nine always fit an int; anything else is left to convertPort).
  const auto readDigits = [&](std::size_t from, int& value) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Eight bytes at once where they can be read: the digits found and their value without a
    // branch per digit. A port has a handful of digits; nine or more take the loop below.
    if (from + 8 <= url.size()) {
      std::uint64_t word;
      std::memcpy(&word, url.data() + from, sizeof word);
      const std::size_t count = leadingDigits(word);
      if (count < 8) {
        value = count == 0 || !kPortValue ? 0 : digitsValue(word, count);
        return from + count;
      }
    }
#endif
    const std::size_t limit = std::min(url.size(), from + 9);
    std::size_t digit = from;
    value = 0;
    for (unsigned d; digit < limit && (d = static_cast<unsigned char>(url[digit]) - '0') < 10;
         ++digit) {
      value = value * 10 + static_cast<int>(d);
    }
    return digit;
  };
  if (end > start && url[start] != '[') {
    if (endsAuthority(end)) {
      view.host = url.substr(start, end - start);
      return view;
    }
    if (url[end] == ':') {
      int value;
      const std::size_t digitsEnd = readDigits(end + 1, value);
      if (digitsEnd > end + 1 && endsAuthority(digitsEnd)) {
        view.host = url.substr(start, end - start);
        view.port = value;
        view.portStatus = URLView::Port::Given;
        return view;
      }
    }
  }
  while (!endsAuthority(end)) {
    if (url[end] == '@') {
      if (at == std::string_view::npos) {
        at = end;
        colon = std::string_view::npos;
      }
    } else if (colon == std::string_view::npos) {
      colon = end;
    }
    end = nextSpecial(url, end + 1);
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

}  // namespace foundation::httpproxy::url_split

#endif  // HTTPPROXY_SRC_PARSING_URL_SPLIT_H
