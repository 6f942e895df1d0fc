#include <string>
#include <string_view>
#include <vector>

#include "readings/curl/curl_reading.h"
#include "readings/descriptor.h"
#include "readings/variables.h"

namespace foundation::httpproxy::readings {

namespace {

// libcurl 7.88 lib/url.c detect_proxy(): "<scheme>_proxy" in lower case, then, "if(!prox &&
// !strcasecompare("http_proxy", proxy_env))", in upper case; then all_proxy and ALL_PROXY. Since
// 8.4 (lib/url.c, "websocket proxy fallbacks"), ws falls back to http_proxy and wss to
// https_proxy and HTTPS_PROXY before all_proxy.
// Since 8.8 ("lib: make protocol handlers store scheme name lowercase") the name is written
// with the handler's scheme as it stands, which stayed in upper case for the SSH and WebSocket
// handlers: an scp URL reads "SCP_proxy", never "scp_proxy".
std::vector<std::string> curlProxyVariables(std::string_view scheme, ToolVersion version) {
  const bool upperHandler = version.atLeast(8, 8) && (scheme == "scp" || scheme == "sftp" ||
                                                      scheme == "ws" || scheme == "wss");
  const std::string lower =
      (upperHandler ? asciiUpperName(scheme) : std::string(scheme)) + "_proxy";
  std::vector<std::string> names = {lower};
  if (scheme != "http") {
    names.push_back(asciiUpperName(lower));
  }
  if (curlWebSockets(version) && scheme == "ws") names.emplace_back("http_proxy");
  if (curlWebSockets(version) && scheme == "wss") {
    names.insert(names.end(), {"https_proxy", "HTTPS_PROXY"});
  }
  names.insert(names.end(), {"all_proxy", "ALL_PROXY"});
  return names;
}

std::string curlDirectByRule(const std::string&, bool) {
  // The one variable that is set and still not read: libcurl never reads HTTP_PROXY, which a CGI
  // server would fill with a request's Proxy header.
  return "libcurl never reads HTTP_PROXY";
}

}  // namespace

const ReadingDescriptor& curlDescriptor() noexcept {
  static constexpr ReadingDescriptor kCurl{
      ProxyReading::Curl,
      "curl",
      "curl",
      "libcurl 7.88 to 8.14",
      "Debian 12's libcurl 7.88 and Debian 13's libcurl 8.14",
      "7.88 8.0 8.1 8.2 8.3 8.4 8.5 8.6 8.7 8.8 8.9 8.10 8.11 8.12 8.13 8.14",
      {"7.88", "8.14"},
      "no_proxy, NO_PROXY, all_proxy, ALL_PROXY, then <scheme>_proxy and, but for http, "
      "<SCHEME>_PROXY, each empty value skipped",
      "1080 for a proxy without a port, whatever its scheme",
      "a proxy whose user name or password decodes to a NUL byte (%00), which libcurl drops to "
      "connect directly, gets nothing proposed; an IPv6 literal with a zone is refused",
      {/*addressRanges=*/true, /*bypassPorts=*/false, /*caseInsensitive=*/true,
       /*nameCoversSubdomains=*/true, /*dotCoversName=*/true, /*bareIpv6=*/true,
       /*portWhenNone=*/1080, /*tlsToHttpsProxy=*/true, /*socksProxy=*/true,
       /*upperWhenLowerEmpty=*/true, /*upperHttpWhenLowerEmpty=*/false, /*allProxy=*/true,
       /*anyCaseName=*/false},
      curlProxyVariables,
      curlDirectByRule,
      writtenCurlEntry,
  };
  return kCurl;
}

}  // namespace foundation::httpproxy::readings
