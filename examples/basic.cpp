// The README's usage example: prints, for each URL on the command line, how to connect to it.
#include <httpproxy/proxy.h>
#include <httpproxy/proxy_selector.h>

#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  using namespace foundation::httpproxy;

  // Build once, keep it, ask for every request: the QX_PROXY_* override first (one proxy for this
  // program alone, which your lookup reads), then the environment's http_proxy, https_proxy,
  // ftp_proxy and no_proxy.
  auto selector = compositeProxySelector({
      environmentVariableOverrideProxySelector([](const std::string& name) {
        const char* value = std::getenv(name.c_str());
        return std::string(value ? value : "");
      }),
      systemProxySelector(),
  });
  for (int i = 1; i < argc; ++i) {
    std::cout << argv[i] << '\n';
    for (const Proxy& proxy : selector->select(argv[i])) {
      if (proxy == Proxy::NO_PROXY) {
        std::cout << "  connect directly\n";
      } else {
        std::cout << "  connect through " << proxy.getHost() << " port " << proxy.getPort()
                  << (proxy.hasCredentials() ? ", with credentials\n" : "\n");
      }
    }
  }
  return 0;
}
