// Prints, for each URL on the command line, the proxies a client should try, in order.
#include <iostream>

#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"

int main(int argc, char** argv) {
  using namespace foundation::httpproxy;
  auto selector = compositeProxySelector(
      {thisProxySelector(Proxy("proxy.example:3128")), directConnectionSelector()});
  for (int i = 1; i < argc; ++i) {
    std::cout << argv[i] << ':';
    for (const Proxy& proxy : selector->select(argv[i])) std::cout << ' ' << proxy;
    std::cout << '\n';
  }
  return 0;
}
