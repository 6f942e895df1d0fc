// The README's diagnostics example: logs at start what the environment's proxy settings probably
// do not mean, and at debug level why each URL on the command line goes the way it goes. Prints
// each URL's answer as `httpproxy --no-override` does.
#include <httpproxy/diagnostics.h>
#include <httpproxy/proxy.h>
#include <httpproxy/proxy_selector.h>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
  using namespace foundation::httpproxy;

  // One reading of the environment: the findings, the explanations and the selector all come
  // from it, so what is logged is what is used.
  const ProxyEnvironment environment;
  for (const ProxyFinding& finding : environment.findings()) {
    std::clog << "warning: " << finding.code << ": " << finding.variable << "=" << finding.value
              << ": " << finding.message << '\n';
  }
  const auto selector = environment.systemSelector();

  for (int i = 1; i < argc; ++i) {
    const std::string url = argv[i];
    std::clog << "debug: " << environment.explain(url).summary << '\n';
    std::cout << maskUserInfo(url) << '\t' << selector->select(url) << '\n';
  }
}
