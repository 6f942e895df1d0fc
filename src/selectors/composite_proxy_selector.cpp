#include "selectors/composite_proxy_selector.h"

#include <cstddef>
#include <stdexcept>
#include <typeinfo>
#include <utility>

#include "httpproxy/proxy_selector.h"
#include "selectors/environment_variable_proxy_selector.h"

namespace foundation::httpproxy {

bool CompositeProxySelector::mayAnswer(const ProxySelector& child) noexcept {
  // The override selector's class is final, so its exact type tells it, with no search of a
  // caller's class hierarchy.
  if (typeid(child) != typeid(EnvironmentVariableProxySelector)) return true;
  return !static_cast<const EnvironmentVariableProxySelector&>(child).answersNothing();
}

CompositeProxySelector::CompositeProxySelector(std::vector<std::shared_ptr<ProxySelector>> children)
    : selectors(std::move(children)) {
  for (const auto& child : selectors) {
    if (mayAnswer(*child)) asked.push_back(child.get());
  }
}

CompositeProxySelector::~CompositeProxySelector() = default;

ProxyList CompositeProxySelector::select(const std::string& url) const {
  if (asked.size() == 1) return asked.front()->select(url);
  ProxyList result;
  for (const ProxySelector* child : asked) {
    ProxyList answer = child->select(url);
    // The common composite has one child with a non-empty answer; taking that answer over saves
    // copying every entry and its credentials once more.
    if (result.empty()) {
      result = std::move(answer);
    } else {
      result.append(answer);
    }
  }
  return result;
}

std::shared_ptr<ProxySelector> compositeProxySelector(
    std::initializer_list<std::shared_ptr<ProxySelector>> selectors) {
  return compositeProxySelector(std::vector<std::shared_ptr<ProxySelector>>(selectors));
}

std::shared_ptr<ProxySelector> compositeProxySelector(
    std::vector<std::shared_ptr<ProxySelector>> selectors) {
  const std::shared_ptr<ProxySelector>* onlyAsked = nullptr;
  std::size_t asked = 0;
  for (const auto& child : selectors) {
    if (!child) throw std::invalid_argument("compositeProxySelector: empty child selector");
    if (CompositeProxySelector::mayAnswer(*child)) {
      onlyAsked = &child;
      ++asked;
    }
  }
  // A composite that would ask one child answers what that child answers, every time: the child
  // itself is that selector, a call shorter.
  if (asked == 1) return *onlyAsked;
  return std::make_shared<CompositeProxySelector>(std::move(selectors));
}

}  // namespace foundation::httpproxy
