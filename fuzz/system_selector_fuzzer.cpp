// Splits the input at line ends into the values of http_proxy, https_proxy, ftp_proxy and
// no_proxy and a URL, hands them to the system selector through a lookup and checks its
// answer against the readings it is made of: never empty, direct last, and the scheme's proxy
// first exactly when the host is not bypassed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"
#include "parsing/url_components.h"
#include "selectors/bypass_list.h"
#include "selectors/common_proxy_selector.h"
#include "selectors/system_configuration.h"

using namespace foundation::httpproxy;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (fields.size() < 4) {
    const std::size_t end = input.find('\n', start);
    if (end == std::string::npos) break;
    fields.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  const std::string url = input.substr(std::min(start, input.size()));
  // Through a lookup rather than setenv(), whose old values glibc never frees: the variables as
  // the environment would hold them, C strings that end at their first NUL.
  const char* names[] = {"http_proxy", "https_proxy", "ftp_proxy", "no_proxy"};
  std::vector<std::string> values(4);
  std::map<std::string, std::string> variables;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    values[k] = fields[k].c_str();
    variables[names[k]] = values[k];
  }
  SystemProxyOptions options;
  options.lookup = [&variables](const std::string& name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };

  const ProxyList answer = systemProxySelector(options)->select(url);
  check(!answer.empty());
  std::vector<Proxy> entries(answer.begin(), answer.end());
  check(entries.size() <= 2 && entries.back() == Proxy::NO_PROXY);

  std::size_t expected = 1;
  const Proxy* proxy = nullptr;
  ProxyList configured;
  try {
    const URLComponents parts = parseURL(url);
    const std::vector<std::string> patterns = splitList(values[3], ",");
    const char* schemes[] = {"http", "https", "ftp"};
    for (std::size_t k = 0; k < 3; ++k) {
      if (parts.scheme == schemes[k]) configured = interpretProxyValue(values[k]).proxies;
    }
    if (!matchesBypassList(patterns, parts.host) && !configured.empty()) {
      expected = 2;
      proxy = &configured.front();
    }
  } catch (const std::invalid_argument&) {
  } catch (const std::out_of_range&) {
  }
  check(entries.size() == expected);
  if (proxy != nullptr) {
    check(entries[0] == *proxy && entries[0].hasCredentials() == proxy->hasCredentials());
    if (proxy->hasCredentials()) {
      check(entries[0].getCredentials()->getUsername() == proxy->getCredentials()->getUsername());
      check(entries[0].getCredentials()->getPassword() == proxy->getCredentials()->getPassword());
    }
  }
  return 0;
}
