// The environment read as curl reads it: libcurl 7.88 (Debian 12), whose rules for the proxy
// variables and no_proxy apply to every program built on it, the curl command included. The
// rules are those of curl 7.88.1's lib/url.c (detect_proxy(), which picks the variable, and
// parse_proxy(), which reads it: "If the port number is not specified in the proxy string, it is
// assumed to be 1080", as docs/cmdline-opts/proxy.d puts it), lib/noproxy.c
// (Curl_check_noproxy(): "The only wildcard is a single * character, which matches all hosts",
// docs/cmdline-opts/noproxy.d) and lib/urlapi.c (the URL parser, see curl_url.h), as Debian 12
// ships them.
#ifndef HTTPPROXY_SRC_READINGS_CURL_READING_H
#define HTTPPROXY_SRC_READINGS_CURL_READING_H

#include <memory>

#include "environment/environment.h"
#include "httpproxy/proxy_selector.h"

namespace foundation::httpproxy::readings {

// A selector that answers as libcurl would: its proxy, then Proxy::NO_PROXY; Proxy::NO_PROXY
// alone where libcurl goes direct; nothing where it would speak SOCKS or TLS to the proxy,
// refuses the proxy's value, or does not take the URL's scheme through a proxy. Reads the
// variables from `source` (the process environment when null) once, here.
std::shared_ptr<ProxySelector> curlProxySelector(const VariableSource* source);

}  // namespace foundation::httpproxy::readings

#endif  // HTTPPROXY_SRC_READINGS_CURL_READING_H
