// Splits the input into a bypass list and a URL, and checks that the system selector's select()
// never throws and always ends its answer with a direct connection.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "httpproxy/proxy.h"
#include "selectors/bypass_list.h"
#include "selectors/common_proxy_selector.h"

using namespace foundation::httpproxy;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\n');
  const std::string list = split == std::string::npos ? "" : input.substr(0, split);
  const std::string url = split == std::string::npos ? input : input.substr(split + 1);

  std::map<std::string, ProxyList> proxies;
  proxies.emplace("http", interpretProxyValue(list).proxies);
  proxies.emplace("https", ProxyList(Proxy("proxy", 443, PasswordCredentials("u", "p"))));
  const CommonProxySelector selector(std::move(proxies), splitList(list, ","));
  const ProxyList answer = selector.select(url);
  if (answer.empty()) std::abort();
  const Proxy* last = nullptr;
  for (const Proxy& proxy : answer) last = &proxy;
  if (*last != Proxy::NO_PROXY) std::abort();
  return 0;
}
