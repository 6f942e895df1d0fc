#include "parsing/url_split.h"

#include <cctype>
#include <climits>

#include "parsing/ascii.h"
#include "parsing/url_components.h"

namespace foundation::httpproxy {

namespace url_split {

namespace {

// std::stoi's rules, applied to a slice without copying it: leading white space (as isspace sees
// it in the C locale in force), an optional sign, then decimal digits up to the first non-digit.
URLView::Port convertPort(std::string_view text, int& port) noexcept {
  const char* next = text.data();
  const char* const end = next + text.size();
  using ascii::isDigit;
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

// The first "://" in `url` at or after `from`. A byte loop: it runs only for text whose first
// special byte does not start "://", which is rare.
std::size_t findSchemeSeparator(std::string_view url, std::size_t from) {
  for (std::size_t i = from; i + 2 < url.size(); ++i) {
    if (url[i] == ':' && url[i + 1] == '/' && url[i + 2] == '/') return i;
  }
  return std::string_view::npos;
}

}  // namespace

URLView splitGeneral(std::string_view url) noexcept {
  URLView view;
  // The "://" search covers the whole text, so one inside a query counts too. No ':' stands
  // before the first special byte, so when that one does not start "://" the search goes on
  // from there.
  std::size_t start = 0;
  std::size_t end = nextSpecial(url, 0);  // the first special byte of the authority
  const std::size_t separator = url.substr(end, kSchemeSeparator.size()) == kSchemeSeparator
                                    ? end
                                    : findSchemeSeparator(url, end);
  if (separator != std::string_view::npos) {
    view.scheme = url.substr(0, separator);
    view.port = defaultPortForScheme(view.scheme);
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
  while (!endsAuthority(end)) {
    if (url[end] == '@') {
      if (at == std::string_view::npos) {
        at = end;
        colon = std::string_view::npos;
      }
    } else if (colon == std::string_view::npos) {
      colon = end;
    }
    // Once the user part is over and the host's end is known (its ':', or a bracketed literal,
    // whose colons do not count), only the end of the authority is left to find.
    if (at != std::string_view::npos &&
        (colon != std::string_view::npos || (at + 1 < url.size() && url[at + 1] == '['))) {
      end = nextSpecial<true>(url, end + 1);
      break;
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
    const std::size_t close = url.substr(0, end).find(']', hostStart);  // memchr
    hostEnd = close == std::string_view::npos ? hostStart : close + 1;
  } else {
    hostEnd = colon == std::string_view::npos ? end : colon;
  }
  view.host = url.substr(hostStart, hostEnd - hostStart);
  std::string_view rest = url.substr(hostEnd, end - hostEnd);

  // After a bracketed host anything but ':' is ignored.
  if (!rest.empty() && rest.front() == ':') {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Up to seven digits read as one word, as the common shape reads them; the byte after them
    // ends the number, as it ends convertPort's. Whatever else stands there, convertPort reads.
    std::uint64_t word;
    const std::size_t digits = portDigits(url, hostEnd + 1, word);
    if (digits > 0 && digits < 8 && hostEnd + 1 + digits <= end) {
      view.port = digitsValue(word, digits);
      view.portStatus = URLView::Port::Given;
      return view;
    }
#endif
    view.portStatus = convertPort(rest.substr(1), view.port);
  }
  return view;
}

}  // namespace url_split

}  // namespace foundation::httpproxy
