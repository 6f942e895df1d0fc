#include "selectors/constant_proxy_selector.h"

#include <memory>

#include "httpproxy/proxy_selector.h"

namespace foundation::httpproxy {

namespace {

// The answer built once; append() clones the credentials once, where ProxyList(Proxy) would
// clone them for its parameter too.
ProxyList answerOf(const Proxy& proxy) {
  ProxyList answer;
  answer.append(proxy);
  return answer;
}

}  // namespace

ConstantProxySelector::ConstantProxySelector(const Proxy& proxy) : answer(answerOf(proxy)) {}

ConstantProxySelector::~ConstantProxySelector() = default;

ProxyList ConstantProxySelector::select(const std::string& /*url*/) const { return answer; }

std::shared_ptr<ProxySelector> thisProxySelector(Proxy proxy) {
  return std::make_shared<ConstantProxySelector>(proxy);
}

std::shared_ptr<ProxySelector> directConnectionSelector() {
  return thisProxySelector(Proxy::NO_PROXY);
}

}  // namespace foundation::httpproxy
