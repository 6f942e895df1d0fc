/*
 * Builds the URL and host that a PAC script gets to see. A URL with "://" is split into scheme,
 * authority and rest, loses its user information, and is put together again with all but the rest
 * in lower case.
 */
#include "pac/pac_url.h"

#include "parsing/ascii.h"

namespace foundation::httpproxy::pac {

ScriptView scriptView(std::string_view url, bool hideEveryPath) {
  // The fragment is never sent, so no script sees it.
  url = url.substr(0, url.find('#'));
  const std::size_t separator = url.find("://");
  if (separator == std::string_view::npos) return {std::string(url), std::string()};
  const std::string scheme = ascii::lowerCase(url.substr(0, separator));
  const std::size_t authorityStart = separator + 3;
  std::size_t authorityEnd = url.find_first_of("/?", authorityStart);
  if (authorityEnd == std::string_view::npos) authorityEnd = url.size();
  std::string_view authority = url.substr(authorityStart, authorityEnd - authorityStart);
  // User information ends at the authority's last '@', as browsers read it.
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    // Only `host` loses the brackets: "[::1]:8080" gives the host "::1", while the shown URL,
    // built from `authority`, keeps "[::1]:8080".
    host = close == std::string_view::npos ? host.substr(1) : host.substr(1, close - 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  ScriptView view;
  view.host = ascii::lowerCase(host);
  std::string rest(url.substr(authorityEnd));
  if (hideEveryPath || scheme == "https" || scheme == "wss") rest = "/";
  if (rest.empty()) rest = "/";
  view.url = scheme + "://" + ascii::lowerCase(authority) + rest;
  return view;
}

}  // namespace foundation::httpproxy::pac
