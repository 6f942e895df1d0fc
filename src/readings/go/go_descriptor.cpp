#include <string>
#include <string_view>
#include <vector>

#include "readings/descriptor.h"
#include "readings/go/go_reading.h"

namespace foundation::httpproxy::readings {

namespace {

// golang.org/x/net/http/httpproxy 0.7 proxy.go FromEnvironment(): "HTTP_PROXY", "http_proxy",
// "HTTPS_PROXY", "https_proxy" through getEnvAny(), which returns "the first non-empty" one.
std::vector<std::string> goProxyVariables(std::string_view scheme, ToolVersion) {
  if (scheme == "http") return {"HTTP_PROXY", "http_proxy"};
  if (scheme == "https") return {"HTTPS_PROXY", "https_proxy"};
  return {};
}

std::string goDirectByRule(const std::string&, bool) {
  // proxy.go useProxy(): "if host == "localhost" { return false }", and loopback addresses; and
  // ProxyFunc() answers only http and https.
  return "Go never proxies localhost and loopback addresses, nor schemes other than http and "
         "https";
}

}  // namespace

const ReadingDescriptor& goDescriptor() noexcept {
  static constexpr ReadingDescriptor kGo{
      ProxyReading::Go,
      "go",
      "Go",
      "Go 1.19 to 1.24's net/http, with the golang.org/x/net/http/httpproxy each vendors",
      "Debian 12's Go 1.19 and Debian 13's Go 1.24",
      "1.19 1.20 1.21 1.22 1.23 1.24",
      {"1.19", "1.24"},
      "HTTP_PROXY, http_proxy, HTTPS_PROXY, https_proxy, NO_PROXY, no_proxy, each empty value "
      "skipped, and REQUEST_METHOD",
      "the proxy's scheme: 80 for http://, 443 for https://",
      "none beyond the refusal of a proxy host read from inside a password",
      {/*addressRanges=*/true, /*bypassPorts=*/true, /*caseInsensitive=*/true,
       /*nameCoversSubdomains=*/true, /*dotCoversName=*/false, /*bareIpv6=*/true,
       /*portWhenNone=*/80, /*tlsToHttpsProxy=*/false, /*socksProxy=*/false,
       /*upperWhenLowerEmpty=*/true, /*upperHttpWhenLowerEmpty=*/true, /*allProxy=*/false,
       /*anyCaseName=*/false},
      goProxyVariables,
      goDirectByRule,
      writtenGoEntry,
  };
  return kGo;
}

}  // namespace foundation::httpproxy::readings
