// A proxy's host as it is stored, for the C interface, which hands out pointers into it.
#ifndef HTTPPROXY_SRC_MODEL_PROXY_ACCESS_H
#define HTTPPROXY_SRC_MODEL_PROXY_ACCESS_H

#include <string>

#include "httpproxy/proxy.h"

namespace foundation::httpproxy {

struct ProxyAccess {
  // Valid while `proxy` lives and is not assigned to.
  static const std::string& host(const Proxy& proxy) noexcept { return proxy.host; }
};

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_MODEL_PROXY_ACCESS_H
