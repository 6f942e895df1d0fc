// Exits 0 when the library answers a composite of a fixed proxy and a direct connection.
#include <httpproxy/proxy.h>
#include <httpproxy/proxy_selector.h>

#include <iostream>
#include <sstream>

int main() {
  using namespace foundation::httpproxy;
  const auto selector = compositeProxySelector(
      {thisProxySelector(Proxy("proxy.example", 3128, PasswordCredentials("user", "pw"))),
       directConnectionSelector()});
  std::ostringstream answer;
  for (const Proxy& proxy : selector->select("https://example.com/")) {
    answer << proxy << (proxy.hasCredentials() ? "+credentials" : "") << ' ';
  }
  std::cout << answer.str() << '\n';
  return answer.str() == "proxy.example:3128+credentials DIRECT " ? 0 : 1;
}
