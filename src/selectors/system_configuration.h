// The system selector's reading of the environment: each scheme's proxy variable and the bypass
// list, with every lookup made, so that the selector and the explanation of its answers read the
// same thing.
#ifndef HTTPPROXY_SRC_SELECTORS_SYSTEM_CONFIGURATION_H
#define HTTPPROXY_SRC_SELECTORS_SYSTEM_CONFIGURATION_H

#include <memory>
#include <string>
#include <vector>

#include "environment/environment.h"
#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"
#include "patterns/pattern_list.h"

namespace foundation::httpproxy {

class CommonProxySelector;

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
// "REQUEST_METHOD" is set, "HTTP_PROXY" is never taken. It reads the variable as
// readSystemConfiguration() reads each of its three.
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
  PatternList bypassList;
};

// Reads the variables from `source`, or from the process environment when it is null.
SystemConfiguration readSystemConfiguration(const VariableSource* source = nullptr);

// The system selector for a configuration read earlier. It keeps only the proxies and the bypass
// list, taken over from `configuration`.
std::shared_ptr<CommonProxySelector> commonProxySelector(SystemConfiguration configuration);

// The library reading's selector for the variables of `source` (the process environment when it
// is null).
std::shared_ptr<ProxySelector> librarySystemProxySelector(const VariableSource* source);

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_SELECTORS_SYSTEM_CONFIGURATION_H
