// Splits the input at line ends into the four override lookups (host, port, user name, password)
// and checks the override selector's answer against what the variables describe. Runs the port
// text through the real converter, so that the sanitizers see every byte it is given.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"

using namespace foundation::httpproxy;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The port the text names in the classic locale: an optional '+', then digits, at most 65535.
long expectedPort(const std::string& text) {
  std::size_t i = !text.empty() && text[0] == '+' ? 1 : 0;
  if (i == text.size()) return -1;
  long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
    if (value > 65535) return -1;
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> values(4);
  std::size_t start = 0;
  for (std::size_t k = 0; k < 4 && start <= input.size(); ++k) {
    const std::size_t end = k == 3 ? input.size() : std::min(input.find('\n', start), input.size());
    values[k] = input.substr(start, end - start);
    start = end + 1;
  }
  const char* names[] = {"QX_PROXY_HOST", "QX_PROXY_PORT", "QX_PROXY_USERNAME",
                         "QX_PROXY_PASSWORD"};
  const auto selector = environmentVariableOverrideProxySelector([&](const std::string& name) {
    for (std::size_t k = 0; k < 4; ++k) {
      if (name == names[k]) return values[k];
    }
    std::abort();
  });
  const ProxyList answer = selector->select("http://x/");
  const long port = expectedPort(values[1]);
  if (values[0].empty() || port < 0) {
    check(answer.empty());
    return 0;
  }
  check(!answer.empty());
  const Proxy& proxy = answer.front();
  check(proxy.getHost() == values[0] && proxy.getPort() == port);
  check(proxy.hasCredentials() == !values[2].empty());
  if (const ProxyCredentials* credentials = proxy.getCredentials()) {
    check(credentials->getUsername() == values[2] && credentials->getPassword() == values[3]);
  }
  return 0;
}
