// The README's usage example: prints, for each URL on the command line, how to connect to it.
#include <httpproxy/proxy.h>
#include <httpproxy/proxy_selector.h>

#include <cstdlib>
#include <iostream>
#include <string>

using namespace foundation::httpproxy;

int main(int argc, char** argv) {
  // Build once, keep it, ask for every request: the QX_PROXY_* override first (one proxy for this
  // program alone, which your lookup reads), then the environment's http_proxy, https_proxy,
  // ftp_proxy and no_proxy.
  const auto selector = compositeProxySelector({
      environmentVariableOverrideProxySelector([](const std::string& name) {
        const char* value = std::getenv(name.c_str());
        return std::string(value ? value : "");
      }),
      systemProxySelector(),
  });
  for (int i = 1; i < argc; ++i) {
    const ProxyList answer = selector->select(argv[i]);
    std::cout << argv[i] << ": " << answer << '\n';  // PROXY proxy.example:3128; DIRECT
    for (std::size_t entry = 0; entry < answer.size(); ++entry) {
      const Proxy& proxy = answer[entry];
      if (proxy == Proxy::NO_PROXY) {
        std::cout << "  " << entry << ": connect directly\n";
      } else {
        // with proxy.getCredentials() when proxy.hasCredentials()
        std::cout << "  " << entry << ": connect through " << proxy.getHost() << " port "
                  << proxy.getPort() << (proxy.hasCredentials() ? ", with credentials\n" : "\n");
      }
    }
  }
  return 0;
}
