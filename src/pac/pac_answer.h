// Reading what FindProxyForURL returned: "PROXY a:3128; HTTP b; DIRECT", in any letter case, with
// any blanks around the ';'.
#ifndef HTTPPROXY_SRC_PAC_PAC_ANSWER_H
#define HTTPPROXY_SRC_PAC_PAC_ANSWER_H

#include <string_view>
#include <vector>

#include "httpproxy/pac.h"
#include "httpproxy/proxy.h"

namespace foundation::httpproxy::pac {

// The entries of `returned`, each kept or left out with why, and the list of those kept: DIRECT
// as Proxy::NO_PROXY, PROXY and HTTP host[:port] as a Proxy (port 80 when none is written; an IPv6
// host in brackets, which it keeps). HTTPS, SOCKS, SOCKS4 and SOCKS5 are left out, since this
// library speaks only plain HTTP to a proxy; so is anything malformed.
struct ReadAnswer {
  std::vector<PacEntry> entries;
  ProxyList proxies;
};
ReadAnswer readAnswer(std::string_view returned);

}  // namespace foundation::httpproxy::pac

#endif  // HTTPPROXY_SRC_PAC_PAC_ANSWER_H
