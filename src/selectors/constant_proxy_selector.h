#ifndef HTTPPROXY_SRC_SELECTORS_CONSTANT_PROXY_SELECTOR_H
#define HTTPPROXY_SRC_SELECTORS_CONSTANT_PROXY_SELECTOR_H

#include <string>

#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"

namespace foundation::httpproxy {

// Answers the same single proxy for every URL; thisProxySelector() and directConnectionSelector()
// build it.
class ConstantProxySelector final : public ProxySelector {
 public:
  explicit ConstantProxySelector(const Proxy& proxy);
  ProxyList select(const std::string& url) const override;
  ~ConstantProxySelector() override;

 private:
  ProxyList answer;  // the one proxy
};

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_SELECTORS_CONSTANT_PROXY_SELECTOR_H
