// The Go reading's selector, shared by the file that answers (go_reading.cpp) and the one that
// decides (go_decision.cpp). Nothing outside the Go reading includes it.
#ifndef HTTPPROXY_SRC_READINGS_GO_GO_SELECTOR_H
#define HTTPPROXY_SRC_READINGS_GO_GO_SELECTOR_H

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
#include "patterns/byte_words.h"
#include "patterns/pattern_list.h"
#include "readings/address.h"
#include "readings/address_index.h"
#include "readings/case_fold.h"
#include "readings/domain_match.h"
#include "readings/dotted_name.h"
#include "readings/go/go_reading.h"
#include "readings/go/go_unicode.h"
#include "readings/go/go_url.h"
#include "readings/reading_decision.h"
#include "readings/unicode_text.h"
#include "readings/variables.h"

namespace foundation::httpproxy::readings::go_detail {

using Reason = ReadingDecision::Reason;

inline constexpr std::string_view kUnusableProxy =
    "Go would speak TLS or SOCKS to this proxy, or dial a port outside 0..65535";
inline constexpr std::string_view kUnderCgi =
    "Go refuses to use HTTP_PROXY while REQUEST_METHOD is set, and the request fails";
inline constexpr std::string_view kRefusedURL =
    "Go's url.Parse refuses the URL, and the request fails";
inline constexpr std::string_view kEmptyProxyHost =
    "Go would connect to a proxy on the local machine, as the proxy's host is empty";
inline constexpr std::string_view kLocalhost = "Go never proxies localhost";
inline constexpr std::string_view kLoopback = "Go never proxies a loopback address";

// What one scheme's variable gives.
struct SchemeProxy {
  enum class Kind {
    None,           // no proxy: direct
    Proxy,          // `answer`, once no_proxy lets it
    Unexpressible,  // a proxy this library cannot speak to: nothing, once no_proxy lets it
  };
  Kind kind = Kind::None;
  ProxyList answer;  // the proxy alone: net/http never falls back to a direct connection
  Reason reason = Reason::Unset;
  std::string_view rule = kUnusableProxy;  // for NothingProposed
  std::string variable;                    // as ReadingDecision::variable
};

// What a proxy variable's value gives, as ProxyFunc() reads it with `anyScheme` kept or not.
SchemeProxy readProxy(const std::string& value, bool anyScheme, GoUnicode unicode);

// strings.TrimSpace(): Unicode's white space, ASCII's tried first.
inline std::string_view trimSpace(std::string_view text) {
  // Most entries start and end with a byte that is neither white space nor past ASCII.
  const auto plain = [](char c) { return c > ' ' && static_cast<unsigned char>(c) < 0x80; };
  if (!text.empty() && plain(text.front()) && plain(text.back())) return text;
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
  };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  // Unicode's white space starts with a byte past ASCII.
  const auto high = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
  if (!text.empty() && (high(text.front()) || high(text.back()))) return goTrimSpace(text);
  return text;
}

// net.SplitHostPort: "host:port" or "[host]:port"; false without a port or with stray brackets
// or colons.
bool splitHostPort(std::string_view text, std::string_view& host, std::string_view& port);

// One NO_PROXY entry as useProxy() reads it.
struct GoEntry {
  enum class Kind { Everything, Range, Address, Domain };
  Kind kind = Kind::Domain;
  IpRange range;             // Range
  IpAddress address;         // Address
  std::string_view domain;   // Domain: without a leading "*." or "."
  bool matchesName = true;   // Domain: the name itself, not only the names under it
  std::string_view port;     // Address and Domain: empty for any port
  std::string_view written;  // the entry as the list holds it, trimmed
  // Domain: a name of lower-case letters, digits, '-' and '.' alone, as most are, with nothing to
  // fold and no '*'.
  bool plainName = false;
};

// Each entry of `value`, between commas, trimmed and lowered; empty ones and those that name a
// port but no host are skipped, and "*" ends the list, covering every host. A domain that is not
// ASCII is held as idnaASCII() gives it.
template <typename Visit>
void forEachGoEntry(std::string_view value, HexGroups groups, GoUnicode unicode, Visit&& visit) {
  bool ended = false;  // "*" ends the list
  forEachCommaItem(value, [&](std::string_view item) {
    const std::string_view written = trimSpace(item);
    if (ended || written.empty()) return;
    // strings.ToLower() comes first: an ASCII entry is folded where it is held, as letter case
    // changes none of the tests on the way, but Unicode's lowering can make ASCII of it
    // (U+212A KELVIN SIGN lowers to 'k').
    std::string lowered;
    std::string_view text = written;
    // Most entries are names in lower case ("api.svc", ".cluster.local"): neither a range nor
    // written with a port, and an address only where they start with a digit.
    const bool plainName = isLowerCaseName(written);
    const bool nonAscii = !plainName && hasNonAscii(written);
    if (nonAscii) {
      lowered = goToLower(written, unicode);
      text = lowered;
    }
    GoEntry entry;
    entry.written = written;
    // "*.example.com" and ".example.com" cover the subdomains; "example.com" the name too.
    const auto visitDomain = [&](std::string_view host) {
      entry.kind = GoEntry::Kind::Domain;
      entry.domain = host;
      if (entry.domain.substr(0, 2) == "*.") entry.domain.remove_prefix(1);
      entry.matchesName = entry.domain.front() != '.';
      if (!entry.matchesName) entry.domain.remove_prefix(1);
      // idnaASCII() of the domain after the '.' that useProxy() holds it with.
      std::string converted;
      if (nonAscii && hasNonAscii(entry.domain)) {
        if (std::optional<std::string> ascii =
                goIdnaToAscii("." + std::string(entry.domain), unicode)) {
          converted = std::move(*ascii);
          entry.domain = std::string_view(converted).substr(1);
        }
      }
      visit(entry);
    };
    // An address, or else a domain: an IPv4 address starts with a digit, an IPv6 one holds a ':'.
    const auto visitHost = [&](std::string_view host, bool mayHoldColon) {
      const bool maybeAddress = ascii::isDigit(host.front()) ||
                                (mayHoldColon && host.find(':') != std::string_view::npos);
      if (std::optional<IpAddress> address =
              maybeAddress ? parseIp(host, groups) : std::optional<IpAddress>()) {
        entry.kind = GoEntry::Kind::Address;
        entry.address = *address;
        visit(entry);
        return;
      }
      visitDomain(host);
    };
    if (plainName) {
      entry.plainName = true;
      if (ascii::isDigit(text.front())) {
        visitHost(text, false);
      } else {
        visitDomain(text);
      }
      return;
    }
    if (text == "*") {
      entry.kind = GoEntry::Kind::Everything;
      visit(entry);
      ended = true;
      return;
    }
    if (std::optional<IpRange> range = parseIpRange(text, groups)) {
      entry.kind = GoEntry::Kind::Range;
      entry.range = *range;
      visit(entry);
      return;
    }
    std::string_view host;
    // Only a host read from brackets, or a text that is no "host:port", may hold a ':'.
    bool mayHoldColon = true;
    if (splitHostPort(text, host, entry.port)) {
      if (host.empty()) return;
      mayHoldColon = text.front() == '[';
    } else {
      host = text;
      entry.port = {};
    }
    visitHost(host, mayHoldColon);
  });
}

// Domain entries of one kind each, while a list is read.
struct DomainLists {
  PatternList covering;  // "example.com": the name and the names under it
  PatternList under;     // ".example.com", "*.example.com": the names under it only
};

// The domain entries, each held once after a '.' and looked up with the host after a '.'
// (DottedName): an entry covering the name itself then matches the name and every name under
// it, and one covering the names under it only matches the dotted host as a proper suffix. The
// covering entries come first, so that of two entries of one text the index stops at the
// covering one.
class Domains {
 public:
  Domains() = default;
  explicit Domains(DomainLists lists) : firstUnder(lists.covering.size()) {
    lists.covering.append(lists.under);
    lists.covering.shrink_to_fit();
    index = BypassIndex(std::move(lists.covering));
  }

  [[nodiscard]] bool empty() const noexcept { return index.patterns().empty(); }

  // Whether an entry covers the host `dotted` stands for; with `written`, the entry as it would
  // be written alone: "x" for the name itself, ".x" for a name under it.
  [[gnu::always_inline]] bool matches(std::string_view dotted,
                                      std::optional<std::string>* written) const {
    const std::size_t at = written != nullptr ? index.firstMatch(dotted) : index.anyMatch(dotted);
    if (at == BypassIndex::kNone) return false;
    const std::string_view pattern = index.patterns()[at];
    if (pattern.size() != dotted.size()) {
      if (written != nullptr) *written = std::string(pattern);
      return true;
    }
    if (at < firstUnder) {
      if (written != nullptr) *written = std::string(pattern.substr(1));
      return true;
    }
    // An entry for the names under the host itself: any other that matches covers the host as a
    // name under it, and matches it without its dot.
    return matchesUnder(dotted.substr(1), written);
  }

 private:
  [[gnu::noinline]] bool matchesUnder(std::string_view host,
                                      std::optional<std::string>* written) const {
    const std::optional<std::string_view> found = index.find(host);
    if (found && written != nullptr) *written = std::string(*found);
    return found.has_value();
  }

  BypassIndex index;
  std::size_t firstUnder = 0;  // the position of the first entry for the names under it only
};

struct DomainEntry {
  std::string suffix;  // starts with '.'
  bool matchesName;    // the name without its leading '.' too
  std::string port;
};

class GoProxySelector final : public ReadingSelector {
 public:
  GoProxySelector(const VariableSource* source, ToolVersion version)
      : zones(goAddressesWithZones(version)),
        groups(goHexGroups(version)),
        unicode(goUnicode(version)) {
    const bool anyScheme = goKeepsAnyScheme(version);
    std::string variable;
    http = readProxy(firstNonEmptyVariable({"HTTP_PROXY", "http_proxy"}, source, &variable),
                     anyScheme, unicode);
    http.variable = std::move(variable);
    https = readProxy(firstNonEmptyVariable({"HTTPS_PROXY", "https_proxy"}, source, &variable),
                      anyScheme, unicode);
    https.variable = std::move(variable);
    underCgi = findEnvironmentVariable("REQUEST_METHOD", source).value_or("") != "";
    std::string held;
    readNoProxy(firstNonEmptyVariableInPlace({"NO_PROXY", "no_proxy"}, source, held, &bypassName));
  }

  // Each in a file of its own (ReadingSelector).
  ProxyList select(const std::string& url) const override;
  ReadingDecision decide(const std::string& url) const override;

 private:
  // The way of every URL, for select() without a decision to fill and for decide() with one.
  template <bool kRecord>
  [[gnu::always_inline]] ProxyList route(const std::string& url, ReadingDecision* decision) const {
    // (A lambda takes the GNU spelling of the attribute.)
    const auto answer =
        [ this, &url, decision ](const URLView& parts) __attribute__((always_inline)) {
      // url.Parse reads a URL without "scheme://", and user information up to the authority's
      // last '@', otherwise than the split: those are read by the parser itself.
      if (__builtin_expect(parts.scheme.empty() || parts.hasUserInfo, 0)) {
        return fromParsedURL<kRecord>(url, decision);
      }
      return answerForURL<kRecord>(parts, url, decision);
    };
    // The port's value counts only for entries that name one.
    return withPorts ? splitURL<true>(url, answer) : splitURL<false>(url, answer);
  }

  // The answer once the host is known to go through `proxy`.
  template <bool kRecord>
  [[gnu::always_inline]] static ProxyList proxied(const SchemeProxy& proxy,
                                                  ReadingDecision* decision) {
    if (kRecord) {
      decision->reason = proxy.reason;
      if (proxy.reason == Reason::NothingProposed) decision->rule = proxy.rule;
    }
    return answerOf(proxy);
  }

  // The answer for a direct connection; useProxy() has said why.
  [[gnu::always_inline]] static ProxyList direct() { return ProxyListAccess::directConnection(); }

  // The scheme's proxy as proxyOf() finds it, its variable written into a decision.
  template <bool kRecord>
  [[gnu::always_inline]] const SchemeProxy* recordedProxyOf(bool secure, bool plain,
                                                            bool& refusedUnderCgi,
                                                            ReadingDecision* decision) const {
    const SchemeProxy* proxy = proxyOf(secure, plain, refusedUnderCgi);
    if (kRecord && (secure || plain)) {
      decision->variable = (secure ? https : http).variable;
    }
    return proxy;
  }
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
  template <bool kRecord>
  [[gnu::always_inline]] ProxyList answerForURL(const URLView& parts, std::string_view url,
                                                ReadingDecision* decision) const {
    // url.Parse refuses a URL before net/http picks a proxy or goes direct; what it may refuse
    // is read by the parser itself.
    if (__builtin_expect(!plainForGo(url, parts.host), 0)) {
      return fromParsedURL<kRecord>(url, decision);
    }
    // Most URLs write "http" or "https" as they are; others in any letter case.
    const bool secure =
        parts.webScheme ? parts.secureWeb() : equalsFoldedLiteral(parts.scheme, "https");
    const bool plain = !secure && (parts.webScheme || equalsFoldedLiteral(parts.scheme, "http"));
    // Go goes direct for any other scheme, once url.Parse has taken the URL.
    if (!secure && !plain) return fromParsedURL<kRecord>(url, decision);
    std::string_view host = parts.host;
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
        return fromParsedURL<kRecord>(url, decision);
      }
      port = url.substr(start, end - start);
    }
    bool underCgiRefused = false;
    const SchemeProxy* proxy = recordedProxyOf<kRecord>(secure, plain, underCgiRefused, decision);
    if (proxy == nullptr) return direct();
    if (underCgiRefused) return nothingProposed(decision, kUnderCgi);
    if (!useProxy<kRecord>(host, false, port, decision)) return direct();
    return proxied<kRecord>(*proxy, decision);
  }

  // Whether url.Parse takes `url` as the split reads it, with nothing to decode: no control
  // byte, '%' or byte past ASCII anywhere, and a host of letters, digits, '-', '.', '_' and '~'
  // alone (url.Parse refuses "a{b.test"; brackets and the rest are the parser's to read).
  static bool plainForGo(std::string_view url, std::string_view host) noexcept {
    if (host.empty()) return false;
    for (const char c : url) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte >= 0x7f || c == '%') return false;
    }
    for (const char c : host) {
      if (!(ascii::isLetter(c) || ascii::isDigit(c) || c == '-' || c == '.' || c == '_' ||
            c == '~')) {
        return false;
      }
    }
    return true;
  }

  // The URL as url.Parse reads it, for the shapes the split reads otherwise.
  template <bool kRecord>
  [[gnu::noinline]] ProxyList fromParsedURL(std::string_view url, ReadingDecision* decision) const {
    const std::optional<GoURL> parsed = parseGoURL(url);
    if (!parsed) return nothingProposed(decision, kRefusedURL);
    const bool secure = parsed->scheme == "https";
    bool underCgiRefused = false;
    const SchemeProxy* proxy =
        recordedProxyOf<kRecord>(secure, parsed->scheme == "http", underCgiRefused, decision);
    if (proxy == nullptr) return direct();
    if (underCgiRefused) return nothingProposed(decision, kUnderCgi);
    // useProxy() splits canonicalAddr()'s "host:port" again with net.SplitHostPort, which
    // refuses a bracket left in the host ("10.1.[2.3"): net/http then goes direct.
    if (parsed->hostname.find_first_of("[]") != std::string::npos) return direct();
    std::string_view port = parsed->port;
    if (port.empty()) port = secure ? "443" : "80";
    if (!useProxy<kRecord>(parsed->hostname, parsed->bracketed, port, decision)) return direct();
    return proxied<kRecord>(*proxy, decision);
  }

  void readNoProxy(std::string_view value) {
    // Each domain entry once, after a '.', written once into a list of its kind (Domains);
    // nothing is folded before that, as letter case changes none of the tests on the way.
    const std::size_t items = byte_words::countByte(value, ',') + 1;
    DomainLists lists;
    lists.covering.reserve(value.size() + items, items);
    std::map<std::string, DomainLists, std::less<>> withPort;
    std::vector<IpRange> ranges;
    std::vector<std::pair<IpAddress, std::string>> exactAddresses;
    forEachGoEntry(value, groups, unicode, [&](const GoEntry& entry) {
      switch (entry.kind) {
        case GoEntry::Kind::Everything:
          everything = true;
          return;
        case GoEntry::Kind::Range:
          ranges.push_back(entry.range);
          return;
        case GoEntry::Kind::Address:
          exactAddresses.emplace_back(entry.address, std::string(entry.port));
          withPorts = withPorts || !entry.port.empty();
          return;
        case GoEntry::Kind::Domain:
          break;
      }
      withPorts = withPorts || !entry.port.empty();
      if (!entry.plainName && entry.domain.find('*') != std::string_view::npos) {
        // A '*' left in the name is a byte to compare for Go, where the library's patterns
        // would read it as a wildcard.
        others.push_back(
            {"." + foldedCopy(entry.domain), entry.matchesName, std::string(entry.port)});
        return;
      }
      // A domain entry is a suffix pattern of the library's own: an index answers for any number
      // of them, one index for each port entries name.
      DomainLists* kept = &lists;
      if (!entry.port.empty()) {
        auto found = withPort.find(entry.port);
        if (found == withPort.end()) {
          found = withPort.emplace(std::string(entry.port), DomainLists()).first;
        }
        kept = &found->second;
      }
      (entry.matchesName ? kept->covering : kept->under).pushLowerCase(".", entry.domain);
    });
    if (everything) return;
    domains = Domains(std::move(lists));
    for (auto& [port, kept] : withPort) domainsByPort.emplace(port, Domains(std::move(kept)));
    addresses = AddressIndex(ranges, exactAddresses);
  }

  // `bracketed`: the URL wrote the host in brackets, the only way a host holds a ':'.
  // `port` is url.Port(), or the scheme's, as text.
  // With a decision, the host and port as compared, and why a host goes direct, are written into
  // it.
  template <bool kRecord>
  [[gnu::always_inline]] bool useProxy(std::string_view host, bool bracketed, std::string_view port,
                                       ReadingDecision* decision) const {
    if (kRecord) {
      decision->host = host;
      decision->port = withPorts ? port : std::string_view();
    }
    if (everything || host == "localhost") {
      if (kRecord) recordDirect(*decision, everything ? std::string_view() : kLocalhost);
      return false;
    }
    // Most hosts are names and most lists name no port: only a bracketed host or one starting
    // with a digit can be an address, and only entries with a port need the URL's.
    if (!bracketed && !withPorts && (host.empty() || !ascii::isDigit(host.front()))) {
      return !matchesAnyCase<kRecord>(host, {}, decision);
    }
    return useProxyForAddressOrPort<kRecord>(host, bracketed, withPorts ? port : std::string_view(),
                                             decision);
  }

  // A direct connection by no_proxy when `rule` is empty, else by that rule of Go's.
  void recordDirect(ReadingDecision& decision, std::string_view rule) const {
    decision.reason = rule.empty() ? Reason::Bypassed : Reason::DirectByRule;
    decision.rule = rule;
    if (rule.empty()) decision.bypassVariable = bypassName;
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
  template <bool kRecord>
  bool useProxyForAddressOrPort(std::string_view host, bool bracketed, std::string_view port,
                                ReadingDecision* decision) const {
    const bool maybeAddress = bracketed || (!host.empty() && ascii::isDigit(host.front()));
    const std::optional<IpAddress> address = maybeAddress ? addressOf(host) : std::nullopt;
    if (address && address->isLoopback()) {
      if (kRecord) recordDirect(*decision, kLoopback);
      return false;
    }
    if (address) {
      if (!kRecord ? addresses.matches(*address, port)
                   : (decision->entry = addresses.find(*address, port)).has_value()) {
        if (kRecord) recordDirect(*decision, {});
        return false;
      }
      // Since the zone change, a host that is an address never matches a domain entry.
      if (zones) return true;
    }
    return !matchesAnyCase<kRecord>(host, port, decision);
  }

  // Go lower-cases the host first; most are in lower case already and are matched as they stand.
  template <bool kRecord>
  [[gnu::always_inline]] bool matchesAnyCase(std::string_view host, std::string_view port,
                                             ReadingDecision* decision) const {
    if (!hasUpperCase<true>(host)) return matchesName<kRecord>(host, port, decision);
    return matchesFolded<kRecord>(host, port, decision);
  }

  template <bool kRecord>
  [[gnu::noinline]] bool matchesFolded(std::string_view host, std::string_view port,
                                       ReadingDecision* decision) const {
    if (hasNonAscii(host)) return matchesUnicode<kRecord>(host, port, decision);
    const FoldedText folded(host);
    if (kRecord) decision->host = folded.view();
    return matchesName<kRecord>(folded.view(), port, decision);
  }

  // A host that is not ASCII: canonicalAddr() converts it with idnaASCII() before useProxy()
  // reads it, which may then read "localhost" or an address; where ToASCII fails, the host is
  // compared as it is, trimmed and lowered by Unicode's rules.
  template <bool kRecord>
  bool matchesUnicode(std::string_view host, std::string_view port,
                      ReadingDecision* decision) const {
    if (const std::optional<std::string> ascii = goIdnaToAscii(host, unicode)) {
      return !useProxy<kRecord>(*ascii, false, port, decision);
    }
    const std::string lowered = goToLower(goTrimSpace(host), unicode);
    if (kRecord) decision->host = lowered;
    return matchesName<kRecord>(lowered, port, decision);
  }

  // `name` is folded.
  template <bool kRecord>
  [[gnu::always_inline]] bool matchesName(std::string_view name, std::string_view port,
                                          ReadingDecision* decision) const {
    if (!kRecord) return findName(name, port, nullptr);
    if (!findName(name, port, &decision->entry)) return false;
    recordDirect(*decision, {});
    return true;
  }

  // Whether an entry sends `name` at `port` direct; with `written`, that entry as it would be
  // written alone.
  [[gnu::always_inline]] bool findName(std::string_view name, std::string_view port,
                                       std::optional<std::string>* written) const {
    const bool withPort = !port.empty() && !domainsByPort.empty();
    if (!domains.empty() || withPort) {
      const DottedName dotted(name);
      if (domains.matches(dotted.view(), written)) return true;
      if (withPort) {
        const auto found = domainsByPort.find(port);
        if (found != domainsByPort.end() && found->second.matches(dotted.view(), written)) {
          if (written != nullptr) **written += ":" + found->first;
          return true;
        }
      }
    }
    for (const DomainEntry& entry : others) {
      const std::string_view domain = std::string_view(entry.suffix).substr(1);
      const bool named = entry.matchesName
                             ? isDomainOrUnder(name, domain)
                             : name.size() > domain.size() && isDomainOrUnder(name, domain);
      if (!named || !(entry.port.empty() || entry.port == port)) continue;
      if (written != nullptr) {
        *written = (entry.matchesName ? std::string(domain) : entry.suffix) +
                   (entry.port.empty() ? "" : ":" + entry.port);
      }
      return true;
    }
    return false;
  }

  bool zones;              // goAddressesWithZones()
  std::string bypassName;  // the spelling of NO_PROXY taken
  HexGroups groups;        // goHexGroups()
  GoUnicode unicode;       // goUnicode()
  SchemeProxy http;
  SchemeProxy https;
  bool underCgi = false;
  bool everything = false;  // "*"
  AddressIndex addresses;   // ranges, and addresses with or without a port
  Domains domains;
  std::map<std::string, Domains, std::less<>> domainsByPort;  // entries that name a port
  std::vector<DomainEntry> others;                            // with a '*' inside
  bool withPorts = false;                                     // whether any entry names a port
};

}  // namespace foundation::httpproxy::readings::go_detail

#endif  // HTTPPROXY_SRC_READINGS_GO_GO_SELECTOR_H
