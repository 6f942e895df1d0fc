#include "httpproxy/proxy_selector.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "selectors/composite_proxy_selector.h"
#include "selectors/constant_proxy_selector.h"

namespace foundation::httpproxy {

ProxySelector::~ProxySelector() = default;

std::shared_ptr<ProxySelector> thisProxySelector(Proxy proxy) {
  return std::make_shared<ConstantProxySelector>(proxy);
}

std::shared_ptr<ProxySelector> directConnectionSelector() {
  return thisProxySelector(Proxy::NO_PROXY);
}

std::shared_ptr<ProxySelector> compositeProxySelector(
    std::initializer_list<std::shared_ptr<ProxySelector>> selectors) {
  return compositeProxySelector(std::vector<std::shared_ptr<ProxySelector>>(selectors));
}

std::shared_ptr<ProxySelector> compositeProxySelector(
    std::vector<std::shared_ptr<ProxySelector>> selectors) {
  for (const auto& child : selectors) {
    if (!child) throw std::invalid_argument("compositeProxySelector: empty child selector");
  }
  return std::make_shared<CompositeProxySelector>(std::move(selectors));
}

}  // namespace foundation::httpproxy
