// Reading what FindProxyForURL returned: "PROXY a:3128; HTTP b; DIRECT", in any letter case, with
// any blanks around the ';'.
#ifndef HTTPPROXY_SRC_PAC_PAC_ANSWER_H
#define HTTPPROXY_SRC_PAC_PAC_ANSWER_H

#include <string>
#include <string_view>
#include <vector>

#include "httpproxy/pac.h"
#include "httpproxy/proxy.h"

namespace foundation::httpproxy::pac {

// The entries of `returned`, each kept or left out with why, and the list of those kept: DIRECT
// as Proxy::NO_PROXY, PROXY and HTTP host[:port] as a Proxy (port 80 when none is written; an IPv6
// host in brackets, which it keeps). An entry this library cannot use (HTTPS, SOCKS, SOCKS4 and
// SOCKS5, since it speaks only plain HTTP to a proxy, or anything malformed) ends the answer: the
// entries before it stand, it and every entry after it are left out, and `ended` says which entry
// ended it and why. Each entry's text shows a password it holds as maskPassword() does.
struct ReadAnswer {
  std::vector<PacEntry> entries;
  ProxyList proxies;
  std::string ended;  // empty when every entry was read
};
ReadAnswer readAnswer(std::string_view returned);

// `returned` with each entry's password shown as "***", as maskPassword() shows it: the entries
// are masked one by one, since the stretch of the whole text would run across them.
std::string maskedAnswer(std::string_view returned);

}  // namespace foundation::httpproxy::pac

#endif  // HTTPPROXY_SRC_PAC_PAC_ANSWER_H
