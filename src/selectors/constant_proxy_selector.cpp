#include "selectors/constant_proxy_selector.h"

namespace foundation::httpproxy {

ConstantProxySelector::ConstantProxySelector(const Proxy& proxyIn) : proxy(proxyIn) {}

ConstantProxySelector::~ConstantProxySelector() = default;

ProxyList ConstantProxySelector::select(const std::string& /*url*/) const {
  return ProxyList(proxy);
}

}  // namespace foundation::httpproxy
