// Lists that the library builds inside a ProxyList rather than through its public calls.
#ifndef HTTPPROXY_SRC_MODEL_PROXY_LIST_ACCESS_H
#define HTTPPROXY_SRC_MODEL_PROXY_LIST_ACCESS_H

#include <vector>

#include "httpproxy/proxy.h"

namespace foundation::httpproxy {

struct ProxyListAccess {
  // {Proxy::NO_PROXY}, every selector's direct answer (a bypassed URL's, among others), with its
  // entry default-constructed where it lies instead of copied from NO_PROXY: the copy is an
  // out-of-line call of its own that copies a string. Inline, since a selector returns it on
  // every direct answer.
  // Throws std::bad_alloc.
  static ProxyList directConnection() { return ProxyList(std::vector<Proxy>(1)); }
};

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_MODEL_PROXY_LIST_ACCESS_H
