#include "selectors/environment_variable_proxy_selector.h"

#include <boost/lexical_cast.hpp>
#include <memory>
#include <optional>
#include <utility>

namespace foundation::httpproxy {

namespace {

// The port text as Boost's lexical_cast reads an unsigned short, except that a leading '-' makes
// it unusable instead of wrapping it around (-1 would become 65535).
std::optional<unsigned short> convertOverridePort(const std::string& text) {
  if (!text.empty() && text.front() == '-') return std::nullopt;
  return boost::lexical_cast<unsigned short>(text);
}

}  // namespace

EnvironmentVariableProxySelector::EnvironmentVariableProxySelector(Lookup lookup) {
  if (!lookup) throw std::bad_function_call();
  std::string host = lookup("QX_PROXY_HOST");
  std::optional<unsigned short> port;
  {
    // The port is looked up through a copy; an exception while copying is the caller's to see,
    // but nothing about the port itself may fail the selector.
    Lookup portLookup = lookup;
    try {
      port = convertOverridePort(portLookup("QX_PROXY_PORT"));
    } catch (...) {
      port.reset();
    }
  }
  std::string username = lookup("QX_PROXY_USERNAME");
  std::string password = lookup("QX_PROXY_PASSWORD");
  if (host.empty() || !port) return;
  if (username.empty()) {
    proxies = ProxyList(Proxy(std::move(host), *port));
  } else {
    proxies = ProxyList(Proxy(std::move(host), *port,
                              PasswordCredentials(std::move(username), std::move(password))));
  }
}

EnvironmentVariableProxySelector::~EnvironmentVariableProxySelector() = default;

ProxyList EnvironmentVariableProxySelector::select(const std::string& /*url*/) const {
  return proxies;
}

std::shared_ptr<ProxySelector> environmentVariableOverrideProxySelector(
    std::function<std::string(const std::string&)> lookup) {
  return std::make_shared<EnvironmentVariableProxySelector>(std::move(lookup));
}

}  // namespace foundation::httpproxy
