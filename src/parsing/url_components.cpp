#include "parsing/url_components.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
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
  // The common case, plain digits: nine of them always fit an int, so they need no range check.
  if (next != end && isDigit(*next)) {
    const char* const stop = next + std::min<std::size_t>(9, text.size());
    int value = 0;
    while (next != stop && isDigit(*next)) value = value * 10 + (*next++ - '0');
    if (next == end || !isDigit(*next)) {
      port = value;
      return URLView::Port::Given;
    }
    next = text.data();
  }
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

// The bytes that end a scheme or a plain host: ':' and '@', and '/', '?' and '#', which also end
// the authority.
struct SpecialBytes {
  unsigned char kind[256] = {};  // 0 for other bytes, 1 for ':' and '@', 2 for '/', '?' and '#'
  constexpr SpecialBytes() {
    for (const char c : {':', '@'}) kind[static_cast<unsigned char>(c)] = 1;
    for (const char c : {'/', '?', '#'}) kind[static_cast<unsigned char>(c)] = 2;
  }
  constexpr bool operator[](char c) const { return kind[static_cast<unsigned char>(c)] != 0; }
  constexpr bool endsAuthority(char c) const { return kind[static_cast<unsigned char>(c)] == 2; }
};

constexpr SpecialBytes kSpecial;

// The position of the first special byte at or after `from`, or url.size(). Most of a URL's
// authority is a host name, so the bytes are tested sixteen at a time where SSE2 is available
// (every x86-64 processor), and four at a time through a table elsewhere and at the end.
std::size_t nextSpecial(std::string_view url, std::size_t from) noexcept {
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
    if (kSpecial[data[from]] | kSpecial[data[from + 1]] | kSpecial[data[from + 2]] |
        kSpecial[data[from + 3]]) {
      break;
    }
  }
  while (from < size && !kSpecial[data[from]]) ++from;
  return from;
}

// The first "://" in `url` at or after `from`. A byte loop: it runs only for text whose first
// special byte does not start "://", which is rare.
std::size_t findSchemeSeparator(std::string_view url, std::size_t from) {
  for (std::size_t i = from; i + 2 < url.size(); ++i) {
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

namespace {

// The length of the scheme of text that starts "http://" or "https://", the most common start
// of all, else 0: compared as one 8-byte word, with the eighth byte masked out for "http://".
std::size_t commonScheme(std::string_view url) noexcept {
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

}  // namespace

URLView splitURL(std::string_view url) noexcept {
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
  bool portRead = false;
  while (!endsAuthority(end)) {
    if (url[end] == '@') {
      if (at == std::string_view::npos) {
        at = end;
        colon = std::string_view::npos;
      }
    } else if (colon == std::string_view::npos) {
      colon = end;
      // Most ports are plain digits running to the authority's end: read them on the way. Nine
      // digits always fit an int; anything else is left to convertPort below.
      const std::size_t hostStart = at == std::string_view::npos ? start : at + 1;
      if (url[hostStart] != '[') {
        int value;
        const std::size_t digit = readDigits(end + 1, value);
        if (digit > end + 1 && endsAuthority(digit)) {
          view.port = value;
          portRead = true;
          end = digit;
          break;
        }
      }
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
  if (portRead) {
    view.portStatus = URLView::Port::Given;
  } else if (!rest.empty() && rest.front() == ':') {
    view.portStatus = convertPort(rest.substr(1), view.port);
  }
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
