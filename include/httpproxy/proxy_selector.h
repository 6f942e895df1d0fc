// Selectors answer, for each URL a program is about to fetch, which proxies to try and in which
// order. Build one once, keep it, and call select() for every request:
//
//   using namespace foundation::httpproxy;
//   auto selector = compositeProxySelector({thisProxySelector(Proxy("proxy:3128")),
//                                           directConnectionSelector()});
//   ProxyList answer = selector->select("https://example.com/");   // proxy:3128, then DIRECT
//
// Every selector of the library is immutable once built: any number of threads may call select()
// on one selector at the same time.
#ifndef HTTPPROXY_PROXY_SELECTOR_H
#define HTTPPROXY_PROXY_SELECTOR_H

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "httpproxy/export.h"
#include "httpproxy/proxy.h"

namespace foundation::httpproxy {

// The interface of every selector. Derive from it to put selectors of your own into a composite.
class HTTPPROXY_API ProxySelector {
 public:
  // Returns the proxies to try for `url`, in order, as a new list that the caller owns; an entry
  // equal to Proxy::NO_PROXY means a direct connection, and an empty list proposes nothing. The
  // library's selectors never throw because of the URL's contents, only on resource exhaustion.
  [[nodiscard]] virtual ProxyList select(const std::string& url) const = 0;
  virtual ~ProxySelector();

 protected:
  ProxySelector() = default;
  ProxySelector(const ProxySelector&) = default;
  ProxySelector& operator=(const ProxySelector&) = default;
};

// Returns a selector that answers exactly `proxy` (one entry, credentials cloned) for every URL.
[[nodiscard]] HTTPPROXY_API std::shared_ptr<ProxySelector> thisProxySelector(Proxy proxy);

// Returns a selector that answers one Proxy::NO_PROXY entry for every URL.
[[nodiscard]] HTTPPROXY_API std::shared_ptr<ProxySelector> directConnectionSelector();

// Returns a selector that asks each child in order, every time, and answers the concatenation of
// their answers. The composite shares ownership of its children. An exception from a child's
// select() leaves the composite's select() unchanged. Where only one child can answer anything
// (the others are override selectors that read no proxy, whose answer is always empty), that
// child itself is returned: it answers the same, a call sooner. Throws std::invalid_argument if
// a child is an empty pointer.
[[nodiscard]] HTTPPROXY_API std::shared_ptr<ProxySelector> compositeProxySelector(
    std::initializer_list<std::shared_ptr<ProxySelector>> selectors);
// The same, for a chain built at run time, for example from configuration.
[[nodiscard]] HTTPPROXY_API std::shared_ptr<ProxySelector> compositeProxySelector(
    std::vector<std::shared_ptr<ProxySelector>> selectors);

// Returns the system selector, built from the process environment as it is now; later changes of
// the environment reach only selectors built afterwards. Proxies come from "http_proxy",
// "https_proxy" and "ftp_proxy" (each falling back to its upper-case name only when unset; under
// CGI, when "REQUEST_METHOD" is set, "HTTP_PROXY" is never read), the bypass list from "no_proxy"
// (or "NO_PROXY"). select() answers Proxy::NO_PROXY alone for a bypassed host, otherwise the
// proxy of the URL's scheme, if any, followed by Proxy::NO_PROXY. Unusable values are ignored,
// never reported; only std::bad_alloc and std::length_error leave it, rather than build a
// selector that lacks a configured proxy. Must not run while another thread changes the
// environment.
[[nodiscard]] HTTPPROXY_API std::shared_ptr<ProxySelector> systemProxySelector();

// How the system selector reads the proxy variables: as this library documents them, or as
// another tool reads the same variables, for a program whose environment was written for that
// tool. A reading answers the tool's proxy alone, since the tools never fall back to a direct
// connection, or Proxy::NO_PROXY alone where the tool goes direct. Where the tool would use a
// proxy this library cannot speak to (https or SOCKS to the proxy) or would refuse the request,
// and where it would read the proxy's host from inside the password, the answer is empty: it
// proposes nothing, never a direct connection in place of the proxy. What each reading follows,
// and where it knowingly answers otherwise than its tool, is in docs/readings.md.
enum class ProxyReading {
  Library,  // this library's reading, that of systemProxySelector()
  Curl,     // libcurl's, which every program built on it shares
  Go,       // Go's net/http (http.ProxyFromEnvironment)
  Python,   // Python's urllib.request
};
// The name of `reading`, as the httpproxy command's --reading takes it and as explanations call
// it: "library", "curl", "go" or "python".
[[nodiscard]] HTTPPROXY_API std::string proxyReadingName(ProxyReading reading);

// Every reading's name, in the order of the enum, the library's first.
[[nodiscard]] HTTPPROXY_API std::vector<std::string> proxyReadingNames();

// The reading that proxyReadingName() calls `name`, for a program that takes it from its own
// configuration. Throws std::invalid_argument, whose message names every reading, for any other
// name.
[[nodiscard]] HTTPPROXY_API ProxyReading proxyReadingNamed(std::string_view name);

// The versions of its tool that `reading` was proved against, oldest first, as
// SystemProxyOptions::version takes them: {"7.88", "8.14"} for curl (Debian 12's and 13's
// libcurl), {"1.19", "1.24"} for Go, {"3.11", "3.13"} for Python; the last is the newest version
// the reading follows. Empty for the library's reading, which has no versions.
[[nodiscard]] HTTPPROXY_API std::vector<std::string> proxyReadingVersions(ProxyReading reading);

// Maps a variable name to its value, "" for a variable that is not set: the form of the lookup
// that environmentVariableOverrideProxySelector() and ProxyEnvironment's override take, where a
// variable set to "" is as good as unset.
using EnvironmentLookup = std::function<std::string(const std::string&)>;

// Maps a variable name to its value, std::nullopt for a variable that is not set: the form that
// SystemProxyOptions::lookup takes, since the readings, as their tools do, may tell a variable
// set to "" from one that is not set. emptyMeansUnset() makes one of an EnvironmentLookup, for a
// configuration that has no such difference.
using OptionalLookup = std::function<std::optional<std::string>(const std::string& name)>;

// What systemProxySelector(options) reads, and how.
struct SystemProxyOptions {
  ProxyReading reading = ProxyReading::Library;
  // The value of the variable `name`, or nullopt when it is not set; empty: the process
  // environment, read with getenv.
  OptionalLookup lookup;
  // The version of the reading's tool to answer as, "MAJOR.MINOR" or "MAJOR.MINOR.PATCH" ("8.5",
  // "1.24.1"); empty: the newest that the reading follows. Any release from the oldest to the
  // newest of proxyReadingVersions(reading) is known: those proved against the tool answer as it
  // did, those in between follow the tool's release notes for every change the library knows of
  // (docs/readings.md lists them). Must be empty for the library's reading.
  std::string version = {};
};

// The system selector for `options`: the variables read now, through `options.lookup` when it is
// given, in the reading and version chosen. systemProxySelector() is systemProxySelector({}).
// Throws std::invalid_argument, naming the versions it knows, for a version the reading does not
// know (or any version with the library's reading); otherwise only std::bad_alloc and
// std::length_error, and what `lookup` throws.
[[nodiscard]] HTTPPROXY_API std::shared_ptr<ProxySelector> systemProxySelector(
    const SystemProxyOptions& options);

// The reading and version that the httpproxy command's --reading calls `name`: a reading's name
// alone ("curl", the newest version), or with a version after a '-' ("curl-8.14", "go-1.19",
// "python-3.13"); `lookup` is left empty. For a program that takes the reading from its own
// configuration. Throws std::invalid_argument, naming the readings or the reading's versions, for
// any other name or a version the reading does not know.
[[nodiscard]] HTTPPROXY_API SystemProxyOptions systemProxyOptionsNamed(std::string_view name);

// The name of the reading and version of `options` as systemProxyOptionsNamed() takes it: the
// reading's name, followed by "-" and the version when one is given ("curl-8.14").
[[nodiscard]] HTTPPROXY_API std::string proxyReadingName(const SystemProxyOptions& options);

// Returns a lookup for SystemProxyOptions that asks `lookup`, the override selector's kind, and
// takes "" for a variable that is not set, so that one configuration map serves both selectors:
//
//   auto lookup = [&config](const std::string& name) { return config.value(name, ""); };
//   auto selector = compositeProxySelector({environmentVariableOverrideProxySelector(lookup),
//                                           systemProxySelector({ProxyReading::Library,
//                                                                emptyMeansUnset(lookup)})});
//
// An empty value is then unset: in the library reading "http_proxy" = "" falls back to
// "HTTP_PROXY", and in Python's it no longer switches its scheme off. The returned lookup holds
// a copy of `lookup` and lets through what it throws. Throws std::bad_function_call for an empty
// `lookup`.
[[nodiscard]] HTTPPROXY_API OptionalLookup emptyMeansUnset(EnvironmentLookup lookup);

// Returns a selector that answers the same list for every URL: one proxy described by
// "QX_PROXY_HOST", "QX_PROXY_PORT", "QX_PROXY_USERNAME" and "QX_PROXY_PASSWORD" as `lookup` maps
// them (credentials only when the user name is not empty), or an empty list when the host is
// empty or the port is not a number from 0 to 65535. `lookup` is called exactly four times, in
// that order, during this call only; "" stands for a variable that is not set. Throws
// std::bad_function_call for an empty `lookup`, and lets through what `lookup` throws for any
// name but the port, and std::bad_alloc or std::length_error from any of them.
[[nodiscard]] HTTPPROXY_API std::shared_ptr<ProxySelector> environmentVariableOverrideProxySelector(
    EnvironmentLookup lookup);

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_PROXY_SELECTOR_H
