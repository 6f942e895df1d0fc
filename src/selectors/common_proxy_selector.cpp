#include "selectors/common_proxy_selector.h"

#include <exception>
#include <iterator>
#include <memory>
#include <utility>

#include "parsing/url_components.h"
#include "selectors/bypass_list.h"
#include "selectors/environment.h"

namespace foundation::httpproxy {

CommonProxySelector::CommonProxySelector(std::map<std::string, ProxyList> proxies,
                                         std::vector<std::string> patterns)
    : proxiesByScheme(std::move(proxies)), bypassList(std::move(patterns)) {}

CommonProxySelector::~CommonProxySelector() = default;

bool CommonProxySelector::isBypassed(const std::string& host) const {
  return matchesBypassList(bypassList, host);
}

ProxyList CommonProxySelector::select(const std::string& url) const {
  ProxyList result;
  // Nothing about the URL may make select() fail: whatever goes wrong here leaves the direct
  // connection as the whole answer.
  try {
    const URLComponents parts = parseURL(url);
    if (isBypassed(parts.host)) return ProxyList(Proxy::NO_PROXY);
    const auto found = proxiesByScheme.find(parts.scheme);
    if (found != proxiesByScheme.end() && !found->second.empty()) {
      const ProxyList& proxies = found->second;
      if (std::next(proxies.begin()) == proxies.end()) {
        // The usual case, one proxy: build the answer in one allocation rather than copying the
        // list and growing it for the direct connection.
        return ProxyList{proxies.front(), Proxy::NO_PROXY};
      }
      result = proxies;
    }
  } catch (...) {
    result = ProxyList();
  }
  result.append(Proxy::NO_PROXY);
  return result;
}

ProxyList proxiesFromVariableValue(const std::string& value) {
  if (value.empty()) return ProxyList();
  try {
    URLComponents parts = parseURL(value);
    if (parts.port < 0 || parts.port > 65535) return ProxyList();
    const auto port = static_cast<unsigned short>(parts.port);
    if (!parts.userInfo.present) return ProxyList(Proxy(std::move(parts.host), port));
    const PasswordCredentials credentials(percentDecode(parts.userInfo.username),
                                          percentDecode(parts.userInfo.password));
    return ProxyList(Proxy(std::move(parts.host), port, credentials));
  } catch (const std::exception&) {
    return ProxyList();
  }
}

ProxyList readProxyVariable(const std::string& name) {
  return proxiesFromVariableValue(getEnvironmentVariable(name));
}

bool runsUnderCgi() { return findEnvironmentVariable("REQUEST_METHOD").has_value(); }

std::shared_ptr<ProxySelector> systemProxySelector() {
  ProxyList http =
      runsUnderCgi() ? proxiesFromVariableValue(findEnvironmentVariable("http_proxy").value_or(""))
                     : readProxyVariable("http_proxy");
  ProxyList https = readProxyVariable("https_proxy");
  ProxyList ftp = readProxyVariable("ftp_proxy");
  std::map<std::string, ProxyList> proxiesByScheme;
  proxiesByScheme.emplace("http", std::move(http));
  proxiesByScheme.emplace("https", std::move(https));
  proxiesByScheme.emplace("ftp", std::move(ftp));
  return std::make_shared<CommonProxySelector>(std::move(proxiesByScheme),
                                               readListVariable("no_proxy"));
}

}  // namespace foundation::httpproxy
