#ifndef HTTPPROXY_SRC_SELECTORS_COMPOSITE_PROXY_SELECTOR_H
#define HTTPPROXY_SRC_SELECTORS_COMPOSITE_PROXY_SELECTOR_H

#include <memory>
#include <string>
#include <vector>

#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"

namespace foundation::httpproxy {

// Asks every child, in order, and concatenates their answers.
class CompositeProxySelector final : public ProxySelector {
 public:
  // Every child must be a non-empty pointer.
  explicit CompositeProxySelector(std::vector<std::shared_ptr<ProxySelector>> selectors);
  ProxyList select(const std::string& url) const override;
  ~CompositeProxySelector() override;

  // Whether `child` may answer anything: an override selector that read no proxy answers the
  // empty list whatever the URL, and is left unasked.
  static bool mayAnswer(const ProxySelector& child) noexcept;

 private:
  std::vector<std::shared_ptr<ProxySelector>> selectors;  // owned, in order
  // Those that may answer anything (see mayAnswer).
  std::vector<const ProxySelector*> asked;
};

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_SELECTORS_COMPOSITE_PROXY_SELECTOR_H
