// The override selector: one fixed proxy described by the QX_PROXY_* variables.
#ifndef HTTPPROXY_SRC_SELECTORS_ENVIRONMENT_VARIABLE_PROXY_SELECTOR_H
#define HTTPPROXY_SRC_SELECTORS_ENVIRONMENT_VARIABLE_PROXY_SELECTOR_H

#include <functional>
#include <optional>
#include <string>

#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"

namespace foundation::httpproxy {

using OverrideLookup = std::function<std::string(const std::string&)>;

// What the four override variables hold, and the proxy they describe.
struct OverrideReading {
  std::string host;
  std::string portText;                // empty when the port lookup threw
  std::optional<unsigned short> port;  // nullopt when the port is unusable
  std::string username;
  std::string password;
  ProxyList proxies;  // zero or one proxy
};

// Looks up "QX_PROXY_HOST", "QX_PROXY_PORT" (through a copy of `lookup`), "QX_PROXY_USERNAME"
// and "QX_PROXY_PASSWORD", in that order, always all four. Throws std::bad_function_call for an
// empty `lookup`; lets exceptions of the host, user-name and password lookups through.
OverrideReading readOverrideVariables(const OverrideLookup& lookup);

class EnvironmentVariableProxySelector final : public ProxySelector {
 public:
  using Lookup = OverrideLookup;

  // The proxy of readOverrideVariables(lookup).
  explicit EnvironmentVariableProxySelector(Lookup lookup);
  // The proxy of a reading made earlier.
  explicit EnvironmentVariableProxySelector(const OverrideReading& reading);
  // The same list of zero or one proxy for every URL.
  ProxyList select(const std::string& url) const override;
  ~EnvironmentVariableProxySelector() override;

  // Whether select() answers the empty list for every URL: no override proxy was read.
  [[nodiscard]] bool answersNothing() const noexcept { return proxies.empty(); }

 private:
  ProxyList proxies;
};

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_SELECTORS_ENVIRONMENT_VARIABLE_PROXY_SELECTOR_H
