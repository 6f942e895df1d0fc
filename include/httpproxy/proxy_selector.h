// Selectors answer, for each URL a program is about to fetch, which proxies to try and in which
// order. Build one once, keep it, and call select() for every request:
//
//   using namespace foundation::httpproxy;
//   auto selector = compositeProxySelector({thisProxySelector(Proxy("proxy:3128")),
//                                           directConnectionSelector()});
//   ProxyList answer = selector->select("https://example.com/");   // proxy:3128, then DIRECT
//
// Every selector of the library is immutable once built: any number of threads may call select()
// on one selector at the same time.
#ifndef HTTPPROXY_PROXY_SELECTOR_H
#define HTTPPROXY_PROXY_SELECTOR_H

#include <initializer_list>
#include <memory>
#include <string>

#include "httpproxy/export.h"
#include "httpproxy/proxy.h"

namespace foundation::httpproxy {

// The interface of every selector. Derive from it to put selectors of your own into a composite.
class HTTPPROXY_API ProxySelector {
 public:
  // Returns the proxies to try for `url`, in order, as a new list that the caller owns; an entry
  // equal to Proxy::NO_PROXY means a direct connection, and an empty list proposes nothing. The
  // library's selectors never throw because of the URL's contents, only on resource exhaustion.
  virtual ProxyList select(const std::string& url) const = 0;
  virtual ~ProxySelector();

 protected:
  ProxySelector() = default;
  ProxySelector(const ProxySelector&) = default;
  ProxySelector& operator=(const ProxySelector&) = default;
};

// Returns a selector that answers exactly `proxy` (one entry, credentials cloned) for every URL.
HTTPPROXY_API std::shared_ptr<ProxySelector> thisProxySelector(Proxy proxy);

// Returns a selector that answers one Proxy::NO_PROXY entry for every URL.
HTTPPROXY_API std::shared_ptr<ProxySelector> directConnectionSelector();

// Returns a selector that asks each child in order, every time, and answers the concatenation of
// their answers. The composite shares ownership of its children. An exception from a child's
// select() leaves the composite's select() unchanged. Throws std::invalid_argument if a child is
// an empty pointer.
HTTPPROXY_API std::shared_ptr<ProxySelector> compositeProxySelector(
    std::initializer_list<std::shared_ptr<ProxySelector>> selectors);

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_PROXY_SELECTOR_H
