#include "selectors/system_configuration.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

#include "parsing/password_mask.h"
#include "parsing/url_components.h"
#include "patterns/bypass_index.h"
#include "selectors/bypass_list.h"
#include "selectors/common_proxy_selector.h"

namespace foundation::httpproxy {

ProxyValue interpretProxyValue(const std::string& value) {
  if (value.empty()) return {ProxyValue::Status::Empty, ProxyList()};
  if (hostReadFromPassword(value)) {
    return {ProxyValue::Status::HostFromPassword, ProxyList()};
  }
  // Only the value's contents are caught here. Running out of memory leaves the factory: a
  // selector that silently lacked its proxy would connect directly for the life of the process.
  try {
    URLComponents parts = parseURL(value);
    // -1 stands for "no port"; anything else outside 16 bits would otherwise wrap around to
    // another port.
    if (parts.port < 0 || parts.port > 65535)
      return {ProxyValue::Status::UnusablePort, ProxyList()};
    const auto port = static_cast<unsigned short>(parts.port);
    if (!parts.userInfo.present) {
      return {ProxyValue::Status::Used, ProxyList(Proxy(std::move(parts.host), port))};
    }
    const PasswordCredentials credentials(percentDecode(parts.userInfo.username),
                                          percentDecode(parts.userInfo.password));
    return {ProxyValue::Status::Used, ProxyList(Proxy(std::move(parts.host), port, credentials))};
  } catch (const std::invalid_argument&) {
    return {ProxyValue::Status::UnusablePort, ProxyList()};
  } catch (const std::out_of_range&) {
    return {ProxyValue::Status::UnusablePort, ProxyList()};
  }
}

namespace {

// A CGI server puts a request's "Proxy:" header into HTTP_PROXY ("httpoxy"), so while the process
// serves a CGI request that name is never taken as a proxy.
constexpr std::string_view kDistrustedUnderCgi = "HTTP_PROXY";

bool servesCgiRequest(const VariableSource* source) {
  return findEnvironmentVariable("REQUEST_METHOD", source).has_value();
}

ProxyVariableReading readSchemeVariable(std::string scheme, const std::string& name, bool underCgi,
                                        const VariableSource* source) {
  ProxyVariableReading reading;
  reading.scheme = std::move(scheme);
  reading.lookups = traceEnvironmentVariable(name, source);
  if (underCgi) {
    const auto distrusted = std::remove_if(
        reading.lookups.begin(), reading.lookups.end(),
        [](const VariableLookup& lookup) { return lookup.name == kDistrustedUnderCgi; });
    reading.upperCaseDistrusted = distrusted != reading.lookups.end();
    reading.lookups.erase(distrusted, reading.lookups.end());
  }
  reading.value = interpretProxyValue(valueOf(reading.lookups));
  return reading;
}

}  // namespace

ProxyList readProxyVariable(const std::string& name) {
  return readSchemeVariable(std::string(), name, servesCgiRequest(nullptr), nullptr).value.proxies;
}

namespace {

// readSystemConfiguration; without `traceBypass`, and from the process environment, the bypass
// list is split where getenv keeps it and its lookups are left out: all that a selector needs.
SystemConfiguration readConfiguration(const VariableSource* source, bool traceBypass) {
  SystemConfiguration configuration;
  configuration.underCgi = servesCgiRequest(source);
  const std::pair<const char*, const char*> variables[] = {
      {"http", "http_proxy"}, {"https", "https_proxy"}, {"ftp", "ftp_proxy"}};
  for (const auto& [scheme, name] : variables) {
    configuration.schemes.push_back(
        readSchemeVariable(scheme, name, configuration.underCgi, source));
  }
  if (!traceBypass && source == nullptr) {
    configuration.bypassList = splitPatterns(environmentValueInPlace("no_proxy"), kListSeparators);
    return configuration;
  }
  configuration.bypassLookups = traceEnvironmentVariable("no_proxy", source);
  const std::optional<std::string>& list = configuration.bypassLookups.back().value;
  configuration.bypassList = splitPatterns(list ? *list : std::string_view(), kListSeparators);
  return configuration;
}

}  // namespace

SystemConfiguration readSystemConfiguration(const VariableSource* source) {
  return readConfiguration(source, true);
}

std::shared_ptr<CommonProxySelector> commonProxySelector(SystemConfiguration configuration) {
  std::vector<std::pair<std::string, ProxyList>> proxiesByScheme;
  proxiesByScheme.reserve(configuration.schemes.size());
  for (ProxyVariableReading& reading : configuration.schemes) {
    proxiesByScheme.emplace_back(std::move(reading.scheme), std::move(reading.value.proxies));
  }
  // The variables' values are not needed past this point: a long no_proxy is let go before its
  // index is built, whose work space then takes the value's place.
  configuration.bypassLookups = {};
  return std::make_shared<CommonProxySelector>(std::move(proxiesByScheme),
                                               BypassIndex(std::move(configuration.bypassList)));
}

std::shared_ptr<ProxySelector> systemProxySelector() {
  // A long no_proxy is read once, into the list that the selector keeps.
  return commonProxySelector(readConfiguration(nullptr, false));
}

std::shared_ptr<ProxySelector> librarySystemProxySelector(const VariableSource* source) {
  return commonProxySelector(readConfiguration(source, false));
}

}  // namespace foundation::httpproxy
