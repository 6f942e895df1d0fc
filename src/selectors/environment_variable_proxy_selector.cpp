#include "selectors/environment_variable_proxy_selector.h"
#include "parsing/ascii.h"

#include <boost/lexical_cast.hpp>
#include <locale>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace foundation::httpproxy {

namespace {

using ascii::isDigit;

// Whether lexical_cast may be given `text` to read as an unsigned short. It reads from the last
// byte backwards and computes each byte's contribution before it tests whether that byte is a
// digit; a byte below '0' six or more places from the end overflows an int there (undefined
// behaviour). So only digits, after one optional '+', reach it, and the locale's thousands
// separator where the locale groups digits, in text short enough for that never to happen.
bool mayConvert(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || !isDigit(text.front())) return false;
  const auto& punctuation = std::use_facet<std::numpunct<char>>(std::locale());
  const bool grouping = !punctuation.grouping().empty() && punctuation.grouping()[0] > 0;
  bool separated = false;
  for (const char c : text) {
    if (isDigit(c)) continue;
    if (!grouping || c != punctuation.thousands_sep()) return false;
    separated = true;
  }
  // "65.535" is the longest grouped port.
  return !separated || text.size() <= 6;
}

// The port text as Boost's lexical_cast reads an unsigned short; text it may not be given, a
// leading '-' among it (-1 would wrap around to 65535), is unusable.
std::optional<unsigned short> convertOverridePort(const std::string& text) {
  if (!mayConvert(text)) return std::nullopt;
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

EnvironmentVariableProxySelector::EnvironmentVariableProxySelector(const OverrideReading& reading)
    : proxies(reading.proxies) {}

EnvironmentVariableProxySelector::~EnvironmentVariableProxySelector() = default;

ProxyList EnvironmentVariableProxySelector::select(const std::string& /*url*/) const {
  return proxies;
}

std::shared_ptr<ProxySelector> environmentVariableOverrideProxySelector(
    std::function<std::string(const std::string&)> lookup) {
  return std::make_shared<EnvironmentVariableProxySelector>(std::move(lookup));
}

}  // namespace foundation::httpproxy
