// Splits the input into a bypass list and a URL, and checks that the system selector's select()
// never throws, always ends its answer with a direct connection, and gives what the plain rules
// give: the general URL split, the in-order bypass scan and an exact scheme lookup. The selector
// takes shortcuts for the common shapes of URL and for short bypass lists; this holds them to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "httpproxy/proxy.h"
#include "parsing/url_components.h"
#include "selectors/bypass_list.h"
#include "selectors/common_proxy_selector.h"
#include "selectors/system_configuration.h"

using namespace foundation::httpproxy;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\n');
  const std::string list = split == std::string::npos ? "" : input.substr(0, split);
  const std::string url = split == std::string::npos ? input : input.substr(split + 1);

  std::map<std::string, ProxyList> proxies;
  proxies.emplace("http", interpretProxyValue(list).proxies);
  proxies.emplace("https", ProxyList(Proxy("proxy", 443, PasswordCredentials("u", "p"))));
  const std::vector<std::string> patterns = splitList(list, ",");
  const CommonProxySelector selector(proxies, patterns);
  const ProxyList answer = selector.select(url);
  if (answer.empty()) std::abort();
  const Proxy* last = nullptr;
  for (const Proxy& proxy : answer) last = &proxy;
  if (*last != Proxy::NO_PROXY) std::abort();

  ProxyList expected(Proxy::NO_PROXY);
  const URLView parts = splitURL(url);
  const auto scheme = proxies.find(std::string(parts.scheme));
  if ((parts.portStatus == URLView::Port::None || parts.portStatus == URLView::Port::Given) &&
      !matchesBypassList(patterns, parts.host) && scheme != proxies.end() &&
      !scheme->second.empty()) {
    expected = scheme->second;
    expected.append(Proxy::NO_PROXY);
  }
  std::vector<Proxy> got(answer.begin(), answer.end());
  std::vector<Proxy> want(expected.begin(), expected.end());
  if (got != want) std::abort();
  return 0;
}
