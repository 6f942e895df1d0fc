// The system selector: per-scheme proxies and a bypass list, read from the environment once.
#ifndef HTTPPROXY_SRC_SELECTORS_COMMON_PROXY_SELECTOR_H
#define HTTPPROXY_SRC_SELECTORS_COMMON_PROXY_SELECTOR_H

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"
#include "selectors/bypass_index.h"
#include "selectors/environment.h"

namespace foundation::httpproxy {

class CommonProxySelector final : public ProxySelector {
 public:
  CommonProxySelector(std::map<std::string, ProxyList> proxiesByScheme,
                      std::vector<std::string> bypassList);
  // The same from proxies already in a list, taken over without copying.
  CommonProxySelector(std::vector<std::pair<std::string, ProxyList>> proxiesByScheme,
                      BypassIndex&& bypassList);
  // A bypassed host gives Proxy::NO_PROXY alone; otherwise the URL scheme's proxies (exact
  // scheme, case counts), then Proxy::NO_PROXY. A URL that cannot be parsed gives NO_PROXY alone.
  ProxyList select(const std::string& url) const override;
  ~CommonProxySelector() override;
  // The stored answers are pointed at from within.
  CommonProxySelector(const CommonProxySelector&) = delete;
  CommonProxySelector& operator=(const CommonProxySelector&) = delete;

  // Whether the bypass list matches `host`; allocates nothing.
  bool isBypassed(std::string_view host) const noexcept;

 private:
  // The stored answer for a URL of any shape; select() takes it for those splitCommon() leaves.
  const ProxyList* answerForAnyURL(std::string_view url) const noexcept;

  // Every answer is built here, once, so that select() copies one stored list and nothing else.
  std::vector<std::pair<std::string, ProxyList>> answersByScheme;  // the proxies, then DIRECT
  ProxyList directAnswer;
  // The answers of "http" and "https", which most URLs name: `directAnswer` without a proxy.
  const ProxyList* httpAnswer = &directAnswer;
  const ProxyList* httpsAnswer = &directAnswer;
  BypassIndex bypassIndex;
};

// What a proxy variable's value gives its scheme.
struct ProxyValue {
  enum class Status {
    Empty,         // nothing set: no proxy
    Used,          // one proxy
    UnusablePort,  // no port where the scheme gives none, a port outside 0..65535 or no number
    // refused: the host (or port) would be read from inside the password, which holds a raw
    // '@', '/', '?' or '#'
    HostFromPassword,
  };
  Status status;
  ProxyList proxies;  // one proxy when Used, else empty
};

// Reads a proxy variable's value as one URL; its scheme only supplies a default port, and
// percent-encoded user information becomes the credentials. Bad contents give an empty list;
// std::bad_alloc and std::length_error leave it.
ProxyValue interpretProxyValue(const std::string& value);

// The proxies of the variable `name`, with its upper-case fall-back: zero or one. While
// "REQUEST_METHOD" is set, "HTTP_PROXY" is never taken.
ProxyList readProxyVariable(const std::string& name);

// How the system selector came by one scheme's proxy.
struct ProxyVariableReading {
  std::string scheme;
  std::vector<VariableLookup> lookups;  // the variables read, in order
  // The upper-case name was not read because the process serves a CGI request: a CGI server puts
  // a request's "Proxy:" header into HTTP_PROXY.
  bool upperCaseDistrusted = false;
  ProxyValue value;
};

// Everything the system selector reads from the environment, and what it made of it.
struct SystemConfiguration {
  bool underCgi = false;                      // "REQUEST_METHOD" is set
  std::vector<ProxyVariableReading> schemes;  // "http", "https", "ftp", in reading order
  std::vector<VariableLookup> bypassLookups;
  std::vector<std::string> bypassList;
};

SystemConfiguration readSystemConfiguration();

// The system selector for a configuration read earlier; the second form takes its contents over.
std::shared_ptr<ProxySelector> systemProxySelector(const SystemConfiguration& configuration);
std::shared_ptr<ProxySelector> systemProxySelector(SystemConfiguration&& configuration);

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_SELECTORS_COMMON_PROXY_SELECTOR_H
