#include <string>
#include <string_view>
#include <vector>

#include "readings/descriptor.h"
#include "readings/variables.h"

namespace foundation::httpproxy::readings {

namespace {

// libcurl 7.88 lib/url.c detect_proxy(): "<scheme>_proxy" in lower case, then, "if(!prox &&
// !strcasecompare("http_proxy", proxy_env))", in upper case; then all_proxy and ALL_PROXY.
std::vector<std::string> curlProxyVariables(std::string_view scheme) {
  const std::string lower = std::string(scheme) + "_proxy";
  std::vector<std::string> names = {lower};
  if (scheme != "http") {
    names.push_back(asciiUpperName(lower));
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
      "libcurl 7.88",
      "Debian 12's libcurl 7.88",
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
  };
  return kCurl;
}

}  // namespace foundation::httpproxy::readings
