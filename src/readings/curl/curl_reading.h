// The environment read as curl reads it: libcurl 7.88 (Debian 12), whose rules for the proxy
// variables and no_proxy apply to every program built on it, the curl command included. The
// rules are those of curl 7.88.1's lib/url.c (detect_proxy(), which picks the variable, and
// parse_proxy(), which reads it: "If the port number is not specified in the proxy string, it is
// assumed to be 1080", as docs/cmdline-opts/proxy.d puts it), lib/noproxy.c
// (Curl_check_noproxy(): "The only wildcard is a single * character, which matches all hosts",
// docs/cmdline-opts/noproxy.d) and lib/urlapi.c (the URL parser, see curl_url.h), as Debian 12
// ships them. Later releases change what their release notes say, each beside its rule below.
#ifndef HTTPPROXY_SRC_READINGS_CURL_READING_H
#define HTTPPROXY_SRC_READINGS_CURL_READING_H

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "environment/environment.h"
#include "httpproxy/proxy_selector.h"
#include "readings/reading_decision.h"
#include "readings/version.h"

namespace foundation::httpproxy::readings {

// libcurl 8.4 (RELEASE-NOTES: "url: fall back to http/https proxy env-variable if ws/wss not
// set") takes ws and wss URLs through a proxy, reading ws_proxy, then http_proxy, and wss_proxy,
// then https_proxy; before, libcurl as distributions build it spoke no WebSocket.
constexpr bool curlWebSockets(ToolVersion version) noexcept { return version.atLeast(8, 4); }

// libcurl 8.9 (RELEASE-NOTES: "noproxy: patterns need to be comma separated"): a blank no longer
// separates no_proxy entries; blanks around a comma are skipped, and a blank followed by anything
// else ends the list.
constexpr bool curlCommaSeparatedList(ToolVersion version) noexcept {
  return version.atLeast(8, 9);
}

// libcurl 8.0 (RELEASE-NOTES: "urlapi: '%' is illegal in host names"): a host that holds a '%'
// once decoded is refused. Before, it was kept, and its '%' written "%25" again wherever libcurl
// used the name, no_proxy's comparison included.
constexpr bool curlRefusesPercentInHosts(ToolVersion version) noexcept {
  return version.atLeast(8, 0);
}

// The first token of the no_proxy value `list`, as written, that libcurl `version` reads as the
// entry `held` (a ReadingDecision::entry of its selector); nullopt where none is.
std::optional<std::string> writtenCurlEntry(std::string_view list, ToolVersion version,
                                            std::string_view held);

// A selector that answers as libcurl `version` would: its proxy alone; Proxy::NO_PROXY alone
// where libcurl goes direct; nothing where it would speak SOCKS or TLS to the proxy, refuses the
// proxy's value, or does not take the URL's scheme through a proxy. Reads the variables from
// `source` (the process environment when null) once, here.

std::shared_ptr<ReadingSelector> curlProxySelector(const VariableSource* source,
                                                   ToolVersion version);

}  // namespace foundation::httpproxy::readings

#endif  // HTTPPROXY_SRC_READINGS_CURL_READING_H
