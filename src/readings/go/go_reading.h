// The environment read as Go's net/http reads it: golang.org/x/net/http/httpproxy 0.7's
// proxy.go (FromEnvironment(), ProxyFunc(), useProxy() and parseProxy(); "an IP address prefix
// (1.2.3.4), an IP address prefix in CIDR notation (1.2.3.4/8), a domain name, or a special DNS
// label (*)", in its comment on NoProxy), with Go 1.19's src/net/url/url.go and src/net/ip.go.
#ifndef HTTPPROXY_SRC_READINGS_GO_READING_H
#define HTTPPROXY_SRC_READINGS_GO_READING_H

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "environment/environment.h"
#include "httpproxy/proxy_selector.h"
#include "readings/address.h"
#include "readings/reading_decision.h"
#include "readings/version.h"

namespace foundation::httpproxy::readings {

// Go 1.21: net.ParseIP and net.ParseCIDR read addresses with netip.ParseAddr, which takes four
// hex digits a group at most ("2001:00db8::" no longer parses); Go 1.19's parser took leading
// zeros. Debian ships no Go 1.20, which is taken as 1.19.
constexpr HexGroups goHexGroups(ToolVersion version) noexcept {
  return version.atLeast(1, 21) ? HexGroups::UpToFour : HexGroups::LeadingZeros;
}

// x/net 0.23 ("httpproxy: allow any scheme"), vendored from Go 1.23: a proxy value is retried
// with "http://" only when it has no scheme or no host, so that "socks5h://proxy:1080" keeps its
// scheme instead of becoming the host "socks5h".
constexpr bool goKeepsAnyScheme(ToolVersion version) noexcept { return version.atLeast(1, 23); }

// x/net 0.36 ("do not mismatch IPv6 zone ids against hosts", CVE-2025-22870), vendored from Go
// 1.23.7 and 1.24.1: a host is parsed with netip.ParseAddr, which reads a zone as part of an
// address, and a host that is an address never matches a domain entry.
constexpr bool goAddressesWithZones(ToolVersion version) noexcept {
  return version.atLeast(1, 24, 1) || (version.sameRelease({1, 23}) && version.atLeast(1, 23, 7));
}

// The first entry of the NO_PROXY value `list`, as written (trimmed), that Go `version` reads as
// the entry `held` (a ReadingDecision::entry of its selector); nullopt where none is.
std::optional<std::string> writtenGoEntry(std::string_view list, ToolVersion version,
                                          std::string_view held);

// A selector that answers as Go `version` would: its proxy alone; Proxy::NO_PROXY alone where Go
// goes direct; nothing where Go would use a proxy this library cannot speak to (https or socks5,
// or a port outside 0..65535) or refuses the request (HTTP_PROXY under CGI). Reads the variables
// from `source` (the process environment when null) once, here.
std::shared_ptr<ReadingSelector> goProxySelector(const VariableSource* source, ToolVersion version);

}  // namespace foundation::httpproxy::readings

#endif  // HTTPPROXY_SRC_READINGS_GO_READING_H
