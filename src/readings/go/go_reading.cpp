#include "readings/go/go_reading.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/proxy_list_access.h"
#include "parsing/ascii.h"
#include "parsing/password_mask.h"
#include "parsing/url_split.h"
#include "patterns/bypass_index.h"
#include "patterns/pattern_list.h"
#include "readings/address.h"
#include "readings/address_index.h"
#include "readings/case_fold.h"
#include "readings/domain_match.h"
#include "readings/go/go_url.h"
#include "readings/variables.h"

namespace foundation::httpproxy::readings {

namespace {

// What one scheme's variable gives.
struct SchemeProxy {
  enum class Kind {
    None,           // no proxy: direct
    Proxy,          // `answer`, once no_proxy lets it
    Unexpressible,  // a proxy this library cannot speak to: nothing, once no_proxy lets it
  };
  Kind kind = Kind::None;
  ProxyList answer;  // the proxy alone: net/http never falls back to a direct connection
};

SchemeProxy readProxy(const std::string& value, bool anyScheme) {
  SchemeProxy proxy;
  const std::optional<GoURL> url = parseGoProxy(value, anyScheme);
  if (!url) return proxy;
  proxy.kind = SchemeProxy::Kind::Unexpressible;
  // Go reads "http://user:Secret@Passwd#1@proxy:3128" as the host "Passwd" and sends it the
  // credentials; a host read from inside the password is refused instead.
  if (hostReadFromPassword(value)) return proxy;
  // http only: https speaks TLS to the proxy and socks5 is no HTTP proxy.
  if (url->scheme != "http" || url->hostname.empty()) return proxy;
  unsigned port = 80;  // net/http's port for an http proxy
  if (!url->port.empty()) {
    // Leading zeros and all, as the dialer reads the port.
    port = 0;
    for (const char c : url->port) {
      if (port <= 65535) port = port * 10 + static_cast<unsigned>(c - '0');
    }
  }
  if (port > 65535) return proxy;
  std::string host = url->bracketed ? "[" + url->hostname + "]" : url->hostname;
  const auto shortPort = static_cast<unsigned short>(port);
  // net/http sends credentials whenever the URL has a user, with an empty password if need be.
  if (url->hasUser) {
    proxy.answer.append(
        Proxy(std::move(host), shortPort, PasswordCredentials(url->username, url->password)));
  } else {
    proxy.answer.append(Proxy(std::move(host), shortPort));
  }
  proxy.kind = SchemeProxy::Kind::Proxy;
  return proxy;
}

std::string_view trimSpace(std::string_view text) {
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// net.SplitHostPort: "host:port" or "[host]:port"; false without a port or with stray brackets
// or colons.
bool splitHostPort(std::string_view text, std::string_view& host, std::string_view& port) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 != colon) return false;
    host = text.substr(1, close - 1);
  } else {
    host = text.substr(0, colon);
    if (host.find(':') != std::string_view::npos) return false;
  }
  if (host.find('[') != std::string_view::npos || host.find(']') != std::string_view::npos) {
    return false;
  }
  port = text.substr(colon + 1);
  return text.substr(colon + 1).find('[') == std::string_view::npos &&
         text.substr(colon + 1).find(']') == std::string_view::npos;
}

struct DomainEntry {
  std::string suffix;  // starts with '.'
  bool matchesName;    // the name without its leading '.' too
  std::string port;
};

class GoProxySelector final : public ProxySelector {
 public:
  GoProxySelector(const VariableSource* source, ToolVersion version)
      : zones(goAddressesWithZones(version)), groups(goHexGroups(version)) {
    const bool anyScheme = goKeepsAnyScheme(version);
    http = readProxy(firstNonEmptyVariable({"HTTP_PROXY", "http_proxy"}, source), anyScheme);
    https = readProxy(firstNonEmptyVariable({"HTTPS_PROXY", "https_proxy"}, source), anyScheme);
    underCgi = findEnvironmentVariable("REQUEST_METHOD", source).value_or("") != "";
    readNoProxy(firstNonEmptyVariable({"NO_PROXY", "no_proxy"}, source));
  }

  ProxyList select(const std::string& url) const override {
    // (A lambda takes the GNU spelling of the attribute.)
    const auto answer = [ this, &url ](const URLView& parts) __attribute__((always_inline)) {
      // url.Parse reads a URL without "scheme://", and user information up to the authority's
      // last '@', otherwise than the split: those are read by the parser itself.
      if (__builtin_expect(parts.scheme.empty() || parts.hasUserInfo, 0)) {
        return fromParsedURL(url);
      }
      return answerForURL(parts, url);
    };
    // The port's value counts only for entries that name one.
    return withPorts ? splitURL<true>(url, answer) : splitURL<false>(url, answer);
  }

 private:
  // The proxy of a URL's scheme, as ProxyFunc() picks it: nullptr for a direct connection.
  // `refused`: HTTP_PROXY under CGI ("refusing to use HTTP_PROXY value in CGI environment").
  const SchemeProxy* proxyOf(bool secure, bool plain, bool& refused) const noexcept {
    const SchemeProxy* proxy = secure ? &https : plain ? &http : nullptr;
    if (proxy == nullptr || proxy->kind == SchemeProxy::Kind::None) return nullptr;
    refused = proxy == &http && underCgi;
    return proxy;
  }

  static ProxyList answerOf(const SchemeProxy& proxy) {
    if (proxy.kind == SchemeProxy::Kind::Unexpressible) return ProxyList();
    return proxy.answer;
  }

  // Inline, as is all that it calls on the way of a name: a call per step would cost more than
  // most steps.
  [[gnu::always_inline]] ProxyList answerForURL(const URLView& parts, std::string_view url) const {
    // Most URLs write "http" or "https" as they are; others in any letter case.
    const bool secure =
        parts.webScheme ? parts.secureWeb() : equalsFoldedLiteral(parts.scheme, "https");
    const bool plain = !secure && (parts.webScheme || equalsFoldedLiteral(parts.scheme, "http"));
    bool refused = false;
    const SchemeProxy* proxy = proxyOf(secure, plain, refused);
    if (proxy == nullptr) return ProxyListAccess::directConnection();
    if (refused) return ProxyList();
    std::string_view host = parts.host;
    const bool bracketed = host.size() >= 2 && host.front() == '[' && host.back() == ']';
    // url.Port() as text, which the entries' ports are compared with: "080" is not "80".
    std::string_view port = secure ? "443" : "80";
    if (parts.portStatus != URLView::Port::None) {
      const std::size_t start =
          static_cast<std::size_t>(parts.host.data() + parts.host.size() - url.data()) + 1;
      std::size_t end = start;
      while (end < url.size() && ascii::isDigit(url[end])) ++end;
      // Anything but digits up to the authority's end is for url.Parse to refuse or read.
      if (end == start ||
          (end < url.size() && url[end] != '/' && url[end] != '?' && url[end] != '#')) {
        return fromParsedURL(url);
      }
      port = url.substr(start, end - start);
    }
    bool direct;
    if (host.find('%') != std::string_view::npos) {
      // url.Parse decodes the escapes, or refuses the URL and the request fails.
      const std::optional<std::string> name = goHostname(host);
      if (!name) return ProxyList();
      direct = !useProxy(*name, bracketed, port);
    } else {
      if (bracketed) host = host.substr(1, host.size() - 2);
      direct = !useProxy(host, bracketed, port);
    }
    if (direct) return ProxyListAccess::directConnection();
    return answerOf(*proxy);
  }

  // The URL as url.Parse reads it, for the shapes the split reads otherwise.
  [[gnu::noinline]] ProxyList fromParsedURL(std::string_view url) const {
    const std::optional<GoURL> parsed = parseGoURL(url);
    if (!parsed) return ProxyList();  // the request fails
    const bool secure = parsed->scheme == "https";
    bool refused = false;
    const SchemeProxy* proxy = proxyOf(secure, parsed->scheme == "http", refused);
    if (proxy == nullptr) return ProxyListAccess::directConnection();
    if (refused) return ProxyList();
    std::string_view port = parsed->port;
    if (port.empty()) port = secure ? "443" : "80";
    if (!useProxy(parsed->hostname, parsed->bracketed, port)) {
      return ProxyListAccess::directConnection();
    }
    return answerOf(*proxy);
  }

  void readNoProxy(const std::string& value) {
    // Each domain entry up to twice, after a '.' and as itself, written once into the list;
    // nothing is folded before that, as letter case changes none of the tests on the way.
    const auto items = static_cast<std::size_t>(std::count(value.begin(), value.end(), ',')) + 1;
    PatternList patterns;
    patterns.reserve(2 * value.size() + items, 2 * items);
    std::map<std::string, PatternList, std::less<>> withPort;
    std::vector<IpRange> ranges;
    std::vector<std::pair<IpAddress, std::string>> exactAddresses;
    std::size_t start = 0;
    while (start <= value.size()) {
      std::size_t comma = value.find(',', start);
      if (comma == std::string::npos) comma = value.size();
      const std::string_view entry =
          trimSpace(std::string_view(value).substr(start, comma - start));
      start = comma + 1;
      if (entry.empty()) continue;
      if (entry == "*") {
        everything = true;
        return;
      }
      if (std::optional<IpRange> range = parseIpRange(entry, groups)) {
        ranges.push_back(*range);
        continue;
      }
      std::string_view host;
      std::string_view port;
      if (splitHostPort(entry, host, port)) {
        if (host.empty()) continue;
      } else {
        host = entry;
        port = {};
      }
      if (std::optional<IpAddress> address = parseIp(host, groups)) {
        exactAddresses.emplace_back(*address, std::string(port));
        withPorts = withPorts || !port.empty();
        continue;
      }
      // "*.example.com" and ".example.com" cover the subdomains; "example.com" the name too.
      std::string_view domain = host;
      if (domain.substr(0, 2) == "*.") domain.remove_prefix(1);
      const bool matchesName = domain.front() != '.';
      if (!matchesName) domain.remove_prefix(1);
      withPorts = withPorts || !port.empty();
      if (domain.find('*') != std::string_view::npos) {
        // A '*' left in the name is a byte to compare for Go, where the library's patterns
        // would read it as a wildcard.
        others.push_back({"." + foldedCopy(domain), matchesName, std::string(port)});
        continue;
      }
      // A domain entry is a suffix pattern of the library's own, and the name itself an exact
      // one: an index answers for any number of them, one index for each port entries name.
      PatternList* kept = &patterns;
      if (!port.empty()) {
        auto found = withPort.find(port);
        if (found == withPort.end())
          found = withPort.emplace(std::string(port), PatternList()).first;
        kept = &found->second;
      }
      kept->pushLowerCase(".", domain);
      if (matchesName) kept->pushLowerCase({}, domain);
    }
    patterns.shrink_to_fit();
    domains = BypassIndex(std::move(patterns));
    for (auto& [port, kept] : withPort) domainsByPort.emplace(port, BypassIndex(std::move(kept)));
    addresses = AddressIndex(ranges, exactAddresses);
  }

  // `bracketed`: the URL wrote the host in brackets, the only way a host holds a ':'.
  // `port` is url.Port(), or the scheme's, as text.
  [[gnu::always_inline]] bool useProxy(std::string_view host, bool bracketed,
                                       std::string_view port) const {
    if (everything || host == "localhost") return false;
    // Most hosts are names and most lists name no port: only a bracketed host or one starting
    // with a digit can be an address, and only entries with a port need the URL's.
    if (!bracketed && !withPorts && (host.empty() || !ascii::isDigit(host.front()))) {
      return !matchesAnyCase(host, {});
    }
    return useProxyForAddressOrPort(host, bracketed, withPorts ? port : std::string_view());
  }

  // The address that useProxy() reads `host` as: net.ParseIP's, or netip.ParseAddr's, which
  // takes an IPv6 address with a zone ("fe80::1%eth0") as the address.
  std::optional<IpAddress> addressOf(std::string_view host) const noexcept {
    std::optional<IpAddress> address = parseIp(host, groups);
    const std::size_t percent = host.find('%');
    if (!address && zones && percent != std::string_view::npos && percent + 1 < host.size() &&
        host.substr(0, percent).find(':') != std::string_view::npos) {
      address = parseIp(host.substr(0, percent), groups);
    }
    return address;
  }

  // Entries with a port compare it with `port` as text, as Go does.
  bool useProxyForAddressOrPort(std::string_view host, bool bracketed,
                                std::string_view port) const {
    const bool maybeAddress = bracketed || (!host.empty() && ascii::isDigit(host.front()));
    const std::optional<IpAddress> address = maybeAddress ? addressOf(host) : std::nullopt;
    if (address && address->isLoopback()) return false;
    if (address) {
      if (addresses.matches(*address, port)) return false;
      // Since the zone change, a host that is an address never matches a domain entry.
      if (zones) return true;
    }
    return !matchesAnyCase(host, port);
  }

  // Go lower-cases the host first; most are in lower case already and are matched as they stand.
  [[gnu::always_inline]] bool matchesAnyCase(std::string_view host, std::string_view port) const {
    if (!hasUpperCase(host)) return matchesName(host, port);
    return matchesFolded(host, port);
  }

  [[gnu::noinline]] bool matchesFolded(std::string_view host, std::string_view port) const {
    const FoldedText folded(host);
    return matchesName(folded.view(), port);
  }

  // `name` is folded.
  [[gnu::always_inline]] bool matchesName(std::string_view name,
                                          std::string_view port) const noexcept {
    if (domains.matches(name)) return true;
    if (!port.empty() && !domainsByPort.empty()) {
      const auto found = domainsByPort.find(port);
      if (found != domainsByPort.end() && found->second.matches(name)) return true;
    }
    for (const DomainEntry& entry : others) {
      const std::string_view domain = std::string_view(entry.suffix).substr(1);
      const bool named = entry.matchesName
                             ? isDomainOrUnder(name, domain)
                             : name.size() > domain.size() && isDomainOrUnder(name, domain);
      if (named && (entry.port.empty() || entry.port == port)) return true;
    }
    return false;
  }

  bool zones;        // goAddressesWithZones()
  HexGroups groups;  // goHexGroups()
  SchemeProxy http;
  SchemeProxy https;
  bool underCgi = false;
  bool everything = false;  // "*"
  AddressIndex addresses;   // ranges, and addresses with or without a port
  BypassIndex domains;
  std::map<std::string, BypassIndex, std::less<>> domainsByPort;  // entries that name a port
  std::vector<DomainEntry> others;                                // with a '*' inside
  bool withPorts = false;                                         // whether any entry names a port
};

}  // namespace

std::shared_ptr<ProxySelector> goProxySelector(const VariableSource* source, ToolVersion version) {
  return std::make_shared<GoProxySelector>(source, version);
}

}  // namespace foundation::httpproxy::readings
