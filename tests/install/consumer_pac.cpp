// Exits 0 when the installed PAC selector finds its helper and answers what the script returns,
// its alerts beside (a call of 1.3.0).
#include <httpproxy/pac.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

int main() {
  using namespace foundation::httpproxy;
  const auto selector = pacProxySelector(
      "function FindProxyForURL(url, host) {\n"
      "  alert('for ' + host);\n"
      "  return dnsDomainIs(host, '.intra.example') ? 'DIRECT' : 'PROXY proxy.example:3128';\n"
      "}\n");
  std::ostringstream answers;
  answers << selector->select("http://www.intra.example/") << " | "
          << selector->select("https://example.com/");
  std::vector<std::string> alerts;
  const PacEvaluation evaluation = evaluateWithAlerts(*selector, "http://a.example/", alerts);
  answers << " | " << evaluation.answer << " | " << (alerts.empty() ? "" : alerts.front());
  std::cout << answers.str() << '\n';
  return answers.str() ==
                 "DIRECT | PROXY proxy.example:3128 | PROXY proxy.example:3128 | for a.example"
             ? 0
             : 1;
}
