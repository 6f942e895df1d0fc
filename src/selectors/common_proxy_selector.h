// The system selector: per-scheme proxies and a bypass list, read from the environment once.
#ifndef HTTPPROXY_SRC_SELECTORS_COMMON_PROXY_SELECTOR_H
#define HTTPPROXY_SRC_SELECTORS_COMMON_PROXY_SELECTOR_H

#include <map>
#include <string>
#include <vector>

#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"

namespace foundation::httpproxy {

class CommonProxySelector final : public ProxySelector {
 public:
  CommonProxySelector(std::map<std::string, ProxyList> proxiesByScheme,
                      std::vector<std::string> bypassList);
  // A bypassed host gives Proxy::NO_PROXY alone; otherwise the URL scheme's proxies (exact
  // scheme, case counts), then Proxy::NO_PROXY. A URL that cannot be parsed gives NO_PROXY alone.
  ProxyList select(const std::string& url) const override;
  ~CommonProxySelector() override;

  bool isBypassed(const std::string& host) const;

 private:
  std::map<std::string, ProxyList> proxiesByScheme;
  std::vector<std::string> bypassList;
};

// The proxy a proxy variable's value names, as a list of zero or one. The value is parsed as one
// URL; its scheme only supplies a default port. Percent-encoded user information is decoded. A
// value that is empty, has an unconvertible port, a port outside 0..65535 or no port at all gives
// an empty list.
ProxyList proxiesFromVariableValue(const std::string& value);

// proxiesFromVariableValue of the variable `name`, with its upper-case fall-back.
ProxyList readProxyVariable(const std::string& name);

// Whether the process runs as a CGI script. A CGI server puts a request's "Proxy:" header into
// HTTP_PROXY, so there only the lower-case http_proxy is trusted.
bool runsUnderCgi();

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_SELECTORS_COMMON_PROXY_SELECTOR_H
