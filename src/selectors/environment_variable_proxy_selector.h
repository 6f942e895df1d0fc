// The override selector: one fixed proxy described by the QX_PROXY_* variables.
#ifndef HTTPPROXY_SRC_SELECTORS_ENVIRONMENT_VARIABLE_PROXY_SELECTOR_H
#define HTTPPROXY_SRC_SELECTORS_ENVIRONMENT_VARIABLE_PROXY_SELECTOR_H

#include <functional>
#include <string>

#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"

namespace foundation::httpproxy {

class EnvironmentVariableProxySelector final : public ProxySelector {
 public:
  using Lookup = std::function<std::string(const std::string&)>;

  // Looks up "QX_PROXY_HOST", "QX_PROXY_PORT" (through a copy of `lookup`), "QX_PROXY_USERNAME"
  // and "QX_PROXY_PASSWORD", in that order, always all four. Throws std::bad_function_call for an
  // empty `lookup`; lets exceptions of the host, user-name and password lookups through.
  explicit EnvironmentVariableProxySelector(Lookup lookup);
  // The same list of zero or one proxy for every URL.
  ProxyList select(const std::string& url) const override;
  ~EnvironmentVariableProxySelector() override;

 private:
  ProxyList proxies;
};

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_SELECTORS_ENVIRONMENT_VARIABLE_PROXY_SELECTOR_H
