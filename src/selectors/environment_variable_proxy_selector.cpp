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

OverrideReading readOverrideVariables(const OverrideLookup& lookup) {
  if (!lookup) throw std::bad_function_call();
  OverrideReading reading;
  reading.host = lookup("QX_PROXY_HOST");
  {
    // The port is looked up through a copy; an exception while copying is the caller's to see,
    // but nothing about the port itself may fail the selector.
    OverrideLookup portLookup = lookup;
    try {
      reading.portText = portLookup("QX_PROXY_PORT");
      reading.port = convertOverridePort(reading.portText);
    } catch (...) {
      reading.port.reset();
    }
  }
  reading.username = lookup("QX_PROXY_USERNAME");
  reading.password = lookup("QX_PROXY_PASSWORD");
  if (reading.host.empty() || !reading.port) return reading;
  if (reading.username.empty()) {
    reading.proxies = ProxyList(Proxy(reading.host, *reading.port));
  } else {
    reading.proxies = ProxyList(Proxy(reading.host, *reading.port,
                                      PasswordCredentials(reading.username, reading.password)));
  }
  return reading;
}

EnvironmentVariableProxySelector::EnvironmentVariableProxySelector(Lookup lookup)
    : proxies(readOverrideVariables(lookup).proxies) {}

EnvironmentVariableProxySelector::~EnvironmentVariableProxySelector() = default;

ProxyList EnvironmentVariableProxySelector::select(const std::string& /*url*/) const {
  return proxies;
}

std::shared_ptr<ProxySelector> environmentVariableOverrideProxySelector(
    std::function<std::string(const std::string&)> lookup) {
  return std::make_shared<EnvironmentVariableProxySelector>(std::move(lookup));
}

}  // namespace foundation::httpproxy
