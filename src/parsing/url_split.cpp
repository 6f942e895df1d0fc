#include "parsing/url_split.h"

#include <cctype>
#include <climits>

#include "parsing/ascii.h"
#include "parsing/url_components.h"

namespace foundation::httpproxy {

namespace url_split {

PortReading convertPort(std::string_view text) noexcept {
  const char* next = text.data();
  const char* const end = next + text.size();
  using ascii::isDigit;
  bool negative = false;
  if (next == end || !isDigit(*next)) {
    while (next != end && std::isspace(static_cast<unsigned char>(*next))) ++next;
    if (next != end && (*next == '+' || *next == '-')) negative = *next++ == '-';
    if (next == end || !isDigit(*next)) return {URLView::Port::NotANumber, 0};
  }
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  long long value = 0;
  for (; next != end && isDigit(*next); ++next) {
    value = value * 10 + (*next - '0');
    if (value > limit) return {URLView::Port::TooLarge, 0};
  }
  return {URLView::Port::Given, static_cast<int>(negative ? -value : value)};
}

namespace {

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
  return authorityOf<kPortValue>(url, scheme, webScheme, start, end, port);
}

template URLView splitAuthority<true>(std::string_view, std::string_view, bool, std::size_t,
                                      std::size_t, int) noexcept;
template URLView splitAuthority<false>(std::string_view, std::string_view, bool, std::size_t,
                                       std::size_t, int) noexcept;

}  // namespace url_split

}  // namespace foundation::httpproxy
