#include "selectors/common_proxy_selector.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

#include "parsing/password_mask.h"
#include "parsing/url_components.h"
#include "parsing/url_split.h"
#include "selectors/bypass_list.h"
#include "selectors/environment.h"

namespace foundation::httpproxy {

namespace {

std::vector<std::pair<std::string, ProxyList>> listOf(std::map<std::string, ProxyList> proxies) {
  std::vector<std::pair<std::string, ProxyList>> list;
  list.reserve(proxies.size());
  for (auto& [scheme, schemeProxies] : proxies) list.emplace_back(scheme, std::move(schemeProxies));
  return list;
}

}  // namespace

CommonProxySelector::CommonProxySelector(std::map<std::string, ProxyList> proxies,
                                         std::vector<std::string> patterns)
    : CommonProxySelector(listOf(std::move(proxies)), BypassIndex(std::move(patterns))) {}

CommonProxySelector::CommonProxySelector(std::vector<std::pair<std::string, ProxyList>> proxies,
                                         BypassIndex&& patterns)
    : directAnswer(Proxy::NO_PROXY), bypassIndex(std::move(patterns)) {
  answersByScheme.reserve(proxies.size());
  // A scheme without proxies answers the direct connection alone, like an unknown one.
  for (auto& [scheme, answer] : proxies) {
    if (answer.empty()) continue;
    answer.append(Proxy::NO_PROXY);
    answersByScheme.emplace_back(std::move(scheme), std::move(answer));
  }
  // The first of a scheme's answers, as the lookup in answerForAnyURL finds it.
  for (auto stored = answersByScheme.rbegin(); stored != answersByScheme.rend(); ++stored) {
    if (stored->first == "http") httpAnswer = &stored->second;
    if (stored->first == "https") httpsAnswer = &stored->second;
  }
}

CommonProxySelector::~CommonProxySelector() = default;

bool CommonProxySelector::isBypassed(std::string_view host) const noexcept {
  return bypassIndex.matches(host);
}

const ProxyList* CommonProxySelector::answerForAnyURL(std::string_view url) const noexcept {
  const URLView parts = url_split::splitGeneral(url);
  // A port that cannot be read leaves the direct connection as the whole answer.
  if ((parts.portStatus != URLView::Port::None && parts.portStatus != URLView::Port::Given) ||
      isBypassed(parts.host)) {
    return &directAnswer;
  }
  // A handful of schemes: comparing them in turn beats any lookup structure.
  for (const auto& [scheme, answer] : answersByScheme) {
    if (scheme == parts.scheme) return &answer;
  }
  return &directAnswer;
}

ProxyList CommonProxySelector::select(const std::string& url) const {
  const ProxyList* answer;
  URLView parts;
  if (url_split::splitCommon<false>(url, parts)) {
    // The bypass list is asked only when there is a proxy to bypass.
    answer = parts.scheme.size() == 4 ? httpAnswer : httpsAnswer;
    if (answer != &directAnswer && isBypassed(parts.host)) answer = &directAnswer;
  } else {
    answer = answerForAnyURL(url);
  }
  // Nothing about the URL may make select() fail: should copying a proxy's answer fail, the
  // direct connection alone is the answer, and only a failure to copy that leaves select().
  if (answer != &directAnswer) {
    try {
      return *answer;
    } catch (...) {
    }
  }
  return directAnswer;
}

ProxyValue interpretProxyValue(const std::string& value) {
  if (value.empty()) return {ProxyValue::Status::Empty, ProxyList()};
  if (hostReadFromPassword(value, splitURL(value))) {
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

bool servesCgiRequest() { return findEnvironmentVariable("REQUEST_METHOD").has_value(); }

ProxyVariableReading readSchemeVariable(std::string scheme, const std::string& name,
                                        bool underCgi) {
  ProxyVariableReading reading;
  reading.scheme = std::move(scheme);
  reading.lookups = traceEnvironmentVariable(name);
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
  return readSchemeVariable(std::string(), name, servesCgiRequest()).value.proxies;
}

SystemConfiguration readSystemConfiguration() {
  SystemConfiguration configuration;
  configuration.underCgi = servesCgiRequest();
  const std::pair<const char*, const char*> variables[] = {
      {"http", "http_proxy"}, {"https", "https_proxy"}, {"ftp", "ftp_proxy"}};
  for (const auto& [scheme, name] : variables) {
    configuration.schemes.push_back(readSchemeVariable(scheme, name, configuration.underCgi));
  }
  configuration.bypassLookups = traceEnvironmentVariable("no_proxy");
  configuration.bypassList = splitList(valueOf(configuration.bypassLookups), kListSeparators);
  return configuration;
}

// Copies only the proxies and the bypass list: the lookups may hold long values that the selector
// never needs.
std::shared_ptr<ProxySelector> systemProxySelector(const SystemConfiguration& configuration) {
  std::vector<std::pair<std::string, ProxyList>> proxiesByScheme;
  proxiesByScheme.reserve(configuration.schemes.size());
  for (const ProxyVariableReading& reading : configuration.schemes) {
    proxiesByScheme.emplace_back(reading.scheme, reading.value.proxies);
  }
  return std::make_shared<CommonProxySelector>(std::move(proxiesByScheme),
                                               BypassIndex(configuration.bypassList));
}

std::shared_ptr<ProxySelector> systemProxySelector(SystemConfiguration&& configuration) {
  std::vector<std::pair<std::string, ProxyList>> proxiesByScheme;
  proxiesByScheme.reserve(configuration.schemes.size());
  for (ProxyVariableReading& reading : configuration.schemes) {
    proxiesByScheme.emplace_back(std::move(reading.scheme), std::move(reading.value.proxies));
  }
  return std::make_shared<CommonProxySelector>(std::move(proxiesByScheme),
                                               BypassIndex(std::move(configuration.bypassList)));
}

std::shared_ptr<ProxySelector> systemProxySelector() {
  return systemProxySelector(readSystemConfiguration());
}

}  // namespace foundation::httpproxy
