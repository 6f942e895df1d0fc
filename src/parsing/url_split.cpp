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
  // The "://" search covers the whole text, so one inside a query counts too. No ':' stands
  // before the first special byte, so when that one does not start "://" the search goes on
  // from there.
  const std::size_t first = nextSpecial(url, 0);
  const std::size_t separator = url.substr(first, kSchemeSeparator.size()) == kSchemeSeparator
                                    ? first
                                    : findSchemeSeparator(url, first);
  if (separator == std::string_view::npos) return splitAuthority(url, {}, false, 0, first, -1);
  const std::string_view scheme = url.substr(0, separator);
  const std::size_t start = separator + kSchemeSeparator.size();
  return splitAuthority(url, scheme, scheme == "http" || scheme == "https", start,
                        nextSpecial(url, start), defaultPortForScheme(scheme));
}

template <bool kPortValue>
URLView splitAuthority(std::string_view url, std::string_view scheme, bool webScheme,
                       std::size_t start, std::size_t end, int port) noexcept {
  URLView view;
  view.webScheme = webScheme;
  view.scheme = scheme;
  view.port = port;
  // The pieces are cut by position, all within `url`: no bounds to check again.
  const auto slice = [&url](std::size_t from, std::size_t to) {
    return std::string_view(url.data() + from, to - from);
  };
  const auto endsAuthority = [&url](std::size_t i) {
    return i == url.size() || kSpecial.endsAuthority(url[i]);
  };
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
    view.portStatus = convertPort(slice(colon + 1, url.size()), view.port);
  };
  // The authority ends at the first '/', '?' or '#'. The user information ends at its first
  // '@'; a plain host ends at the first ':' after it (or from the start without one), a
  // bracketed literal at its ']'. Each scan looks for what can come next and for the end.
  std::size_t colon = std::string_view::npos;
  if (!endsAuthority(end) && url[end] == ':') {
    colon = end;
    end = nextOfKind<kAt | kAuthorityEnd>(url, end + 1);
  }
  if (!endsAuthority(end)) {  // the first '@'
    view.hasUserInfo = true;
    view.userInfo = slice(start, end);
    const std::size_t hostStart = end + 1;
    // From here on the end of the authority is not needed: the host's scan stops at it, and so
    // does a port's number.
    std::size_t hostEnd;
    colon = std::string_view::npos;
    if (hostStart < url.size() && url[hostStart] == '[') {
      const std::size_t close = nextOfKind<kLiteralEnd | kAuthorityEnd>(url, hostStart + 1);
      hostEnd = endsAuthority(close) ? hostStart : close + 1;
      // After a bracketed host anything but ':' is ignored.
      if (hostEnd < url.size() && url[hostEnd] == ':') colon = hostEnd;
    } else {
      hostEnd = nextOfKind<kColon | kAuthorityEnd>(url, hostStart);
      if (!endsAuthority(hostEnd)) colon = hostEnd;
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

template URLView splitAuthority<true>(std::string_view, std::string_view, bool, std::size_t,
                                      std::size_t, int) noexcept;
template URLView splitAuthority<false>(std::string_view, std::string_view, bool, std::size_t,
                                       std::size_t, int) noexcept;

}  // namespace url_split

}  // namespace foundation::httpproxy
