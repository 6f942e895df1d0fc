// The library's side of the comparison with the real tools: for each case on standard input (a
// URL, a tab, then the case's environment as tab-separated NAME=value entries), the system
// selector of the reading named on the command line ("curl-8.14"), built from exactly that
// environment through SystemProxyOptions::lookup, answers the URL. One line per case, in the
// oracles' shape: NONE, DIRECT, or "PROXY host:port[ user:password]", the proxy alone as the tools
// use it, or "NONE refused VARIABLE" where the proxy of VARIABLE is refused as its host would be
// read from inside its password. Where the reading's explanation of the URL answers otherwise
// than select(), the line says so too, and differs from the tool's.
#include <httpproxy/diagnostics.h>
#include <httpproxy/proxy.h>
#include <httpproxy/proxy_selector.h>

#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

int main(int argc, char** argv) {
  using namespace foundation::httpproxy;
  SystemProxyOptions options;
  try {
    if (argc != 2) throw std::invalid_argument("one reading's name is needed");
    options = systemProxyOptionsNamed(argv[1]);
  } catch (const std::invalid_argument& refused) {
    std::cerr << "usage: reading_driver NAME < cases: " << refused.what() << '\n';
    return 2;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    std::map<std::string, std::string> environment;
    std::size_t tab = line.find('\t');
    const std::string url = line.substr(0, tab);
    while (tab != std::string::npos) {
      const std::size_t next = line.find('\t', tab + 1);
      const std::string entry =
          line.substr(tab + 1, next == std::string::npos ? next : next - tab - 1);
      const std::size_t equals = entry.find('=');
      if (equals != std::string::npos)
        environment[entry.substr(0, equals)] = entry.substr(equals + 1);
      tab = next;
    }
    options.lookup = [&](const std::string& name) -> std::optional<std::string> {
      const auto found = environment.find(name);
      if (found == environment.end()) return std::nullopt;
      return found->second;
    };
    const ProxyList answer = systemProxySelector(options)->select(url);
    std::string text;
    for (const Proxy& proxy : answer) {
      if (!text.empty()) text += "; ";
      if (proxy == Proxy::NO_PROXY) {
        text += "DIRECT";
        continue;
      }
      text += "PROXY " + proxy.getHost() + ":" + std::to_string(proxy.getPort());
      if (const ProxyCredentials* credentials = proxy.getCredentials()) {
        text += " " + credentials->getUsername() + ":" + credentials->getPassword();
      }
    }
    const ProxyExplanation explanation = ProxyEnvironment(options).explain(url);
    if (!(explanation.answer == answer)) text += " (explained otherwise)";
    // A host read from inside a password is refused where the tool may use it: the comparison
    // holds that to the tool's own host.
    if (text.empty() && explanation.reason == ProxyExplanation::Reason::Refused)
      text = "NONE refused " + explanation.variable;
    std::cout << (text.empty() ? "NONE" : text) << '\n';
  }
}
