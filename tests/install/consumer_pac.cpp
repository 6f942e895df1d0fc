// Exits 0 when the installed PAC selector finds its helper and answers what the script returns.
#include <httpproxy/pac.h>

#include <iostream>
#include <sstream>

int main() {
  using namespace foundation::httpproxy;
  const auto selector = pacProxySelector(
      "function FindProxyForURL(url, host) {\n"
      "  return dnsDomainIs(host, '.intra.example') ? 'DIRECT' : 'PROXY proxy.example:3128';\n"
      "}\n");
  std::ostringstream answers;
  answers << selector->select("http://www.intra.example/") << " | "
          << selector->select("https://example.com/");
  std::cout << answers.str() << '\n';
  return answers.str() == "DIRECT | PROXY proxy.example:3128" ? 0 : 1;
}
