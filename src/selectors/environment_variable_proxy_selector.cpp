#include "selectors/environment_variable_proxy_selector.h"

#include <boost/lexical_cast.hpp>
#include <memory>
#include <new>
#include <stdexcept>
#include <optional>
#include <utility>

namespace foundation::httpproxy {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The port text as Boost's lexical_cast reads an unsigned short, but only text that starts with a
// digit or with one '+' and a digit reaches it. A leading '-' would wrap around (-1 would become
// 65535), and other leading bytes followed by several digits overflow inside the converter.
std::optional<unsigned short> convertOverridePort(const std::string& text) {
  const std::size_t first = !text.empty() && text.front() == '+' ? 1 : 0;
  if (first >= text.size() || !isDigit(text[first])) return std::nullopt;
  return boost::lexical_cast<unsigned short>(text);
}

}  // namespace

OverrideReading readOverrideVariables(const OverrideLookup& lookup) {
  if (!lookup) throw std::bad_function_call();
  OverrideReading reading;
  reading.host = lookup("QX_PROXY_HOST");
  {
    // The port is looked up through a copy; an exception while copying is the caller's to see,
    // and so is running out of memory, which must not leave a selector without its proxy for
    // good. Anything else about the port only makes it unusable.
    OverrideLookup portLookup = lookup;
    try {
      reading.portText = portLookup("QX_PROXY_PORT");
      reading.port = convertOverridePort(reading.portText);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::length_error&) {
      throw;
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
