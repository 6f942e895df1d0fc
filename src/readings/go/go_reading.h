// The environment read as Go's net/http reads it: golang.org/x/net/http/httpproxy 0.7's
// proxy.go (FromEnvironment(), ProxyFunc(), useProxy() and parseProxy(); "an IP address prefix
// (1.2.3.4), an IP address prefix in CIDR notation (1.2.3.4/8), a domain name, or a special DNS
// label (*)", in its comment on NoProxy), with Go 1.19's src/net/url/url.go and src/net/ip.go.
#ifndef HTTPPROXY_SRC_READINGS_GO_READING_H
#define HTTPPROXY_SRC_READINGS_GO_READING_H

#include <memory>

#include "environment/environment.h"
#include "httpproxy/proxy_selector.h"

namespace foundation::httpproxy::readings {

// A selector that answers as Go would: its proxy, then Proxy::NO_PROXY; Proxy::NO_PROXY alone
// where Go goes direct; nothing where Go would use a proxy this library cannot speak to (https or
// socks5, or a port outside 0..65535) or refuses the request (HTTP_PROXY under CGI). Reads the
// variables from `source` (the process environment when null) once, here.
std::shared_ptr<ProxySelector> goProxySelector(const VariableSource* source);

}  // namespace foundation::httpproxy::readings

#endif  // HTTPPROXY_SRC_READINGS_GO_READING_H
