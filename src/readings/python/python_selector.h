// The Python reading's selector, shared by the file that answers (python_reading.cpp) and the one
// that decides (python_decision.cpp). Nothing outside the Python reading includes it.
#ifndef HTTPPROXY_SRC_READINGS_PYTHON_PYTHON_SELECTOR_H
#define HTTPPROXY_SRC_READINGS_PYTHON_PYTHON_SELECTOR_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "model/proxy_list_access.h"
#include "parsing/ascii.h"
#include "parsing/password_mask.h"
#include "parsing/url_components.h"
#include "parsing/url_split.h"
#include "patterns/bypass_index.h"
#include "patterns/byte_words.h"
#include "patterns/pattern_list.h"
#include "readings/case_fold.h"
#include "readings/dotted_name.h"
#include "readings/python/python_reading.h"
#include "readings/reading_decision.h"
#include "readings/unicode_text.h"
#include "readings/variables.h"

namespace foundation::httpproxy::readings::python_detail {

// str.strip(): Python's white space, Unicode's included (pythonStrip()).
std::string_view strip(std::string_view text);

// A no_proxy name as str.lower() writes it: by Unicode's rules where it holds a byte outside
// ASCII.
inline std::string lowerName(std::string_view name) {
  return hasNonAscii(name) ? pythonLower(name) : foldedCopy(name);
}

// Whether getproxies_environment looks at the variable `name`: it ends in "_proxy" in any case.
bool isProxyVariable(std::string_view name);

// getproxies_environment: every name ending in "_proxy" in any case with a value, then, under
// CGI, "http" forgotten, then the names ending in lower-case "_proxy" again, an empty one taking
// its entry away. Each scheme's value comes with the name that gave it.
std::map<std::string, std::pair<std::string, std::string>> proxiesOf(
    const std::vector<std::pair<std::string, std::string>>& variables, bool underCgi);

std::vector<std::pair<std::string, std::string>> variablesOf(const VariableSource* source);

// proxy_bypass_environment's names: between commas, stripped, empty ones skipped, and without
// their leading dots; `visit` is given each as written (stripped) and as compared.
template <typename Visit>
void forEachPythonName(std::string_view value, Visit&& visit) {
  forEachCommaItem(value, [&visit](std::string_view item) {
    const std::string_view written = strip(item);
    if (written.empty()) return;
    std::string_view name = written;
    while (!name.empty() && name.front() == '.') name.remove_prefix(1);
    visit(written, name);
  });
}

// A proxy variable's value as _parse_proxy reads it, and its host and port as http.client reads
// the decoded host:port.
struct Hop {
  bool parsed = false;                // false: _parse_proxy raises ("proxy URL with no authority")
  std::optional<std::string> scheme;  // lower-cased; none for "host:port"
  bool hasCredentials = false;        // both a user name and a password, as Python requires
  std::string username;               // decoded
  std::string password;
  std::string hostport;           // decoded: what the request's host becomes
  std::string variable;           // the name that gave the value
  bool usableHost = false;        // http.client takes it: a host, a numeric port, no blank
  bool hostFromPassword = false;  // the host starts inside the stretch that is masked
  bool emptyHost = false;         // http.client would connect to ('', port): the local machine
  std::string host;               // without the port; an IPv6 literal keeps its brackets
  long port = -1;                 // -1: the connection's default; beyond 65535 once too large
};

Hop readHop(const std::string& value);

// http.client's _get_hostport(): the host and the port after its last ':' (past a ']'), which
// int() must read, or the connection's default (-1); -2 for a negative one. nullopt for a
// "nonnumeric port". As set_tunnel() reads a CONNECT's host.
struct HostPort {
  std::string host;  // an IPv6 literal keeps its brackets
  long port = -1;    // beyond 65535 once too large
};
std::optional<HostPort> tunnelHostPort(const std::string& hostport);
// As HTTPConnection() reads its host: tunnelHostPort(), a port from 0 up, and a host that
// _validate_host() takes (no blank or control byte) and is not empty.
std::optional<HostPort> connectionHostPort(const std::string& hostport);

// What the request finally sends through http.client, once the handlers have chosen.
enum class Sends {
  Nothing,   // no connection, or one of urllib's other handlers (ftp, file, data)
  Direct,    // an http or https request to the URL's own host
  Proxied,   // the whole URL to an HTTP proxy, or through a CONNECT to a proxy's proxy
  Tunneled,  // a CONNECT to the URL's host, then the request through it
};

// Whether urllib.parse.urlsplit() raises for `url`, as every Request does (request_host()):
// brackets in the authority that do not pair, text around them, or a bracketed host that is
// neither an IPv6 address nor an IPvFuture one. A netloc outside ASCII that NFKC maps to a
// '/', '?', '#', '@' or ':' (_checknetloc()) is not looked for.
bool urlsplitRefuses(std::string_view url);

// Whether http.client raises before it sends anything for a request of `url` that `sends` as
// it does (InvalidURL, UnicodeEncodeError, ValueError): a control byte, blank or byte past ASCII
// in the request line's target, a Host header that Latin-1 cannot write or that breaks a line,
// a port that int() cannot read in the host connected to or tunneled to, or a blank or control
// byte in the host connected to. With `tunnelHostEncoded`, as since Python 3.12 (gh-66897),
// set_tunnel() writes the CONNECT's Host header with the "idna" codec, which refuses an empty
// label or one of 64 bytes or more.
bool httpClientRefuses(std::string_view url, Sends sends, bool tunnelHostEncoded);

// Whether set_tunnel() raises for a CONNECT to `hostport`, as httpClientRefuses() reads it.
bool tunnelRefused(const std::string& hostport, bool tunnelHostEncoded);

using Reason = ReadingDecision::Reason;

inline constexpr std::string_view kNoHandler = "urllib has no handler for the scheme";
inline constexpr std::string_view kUnknownType = "urllib reads no scheme in the URL";
inline constexpr std::string_view kNoNetwork = "urllib opens such a URL without a connection";
inline constexpr std::string_view kNoHost = "urllib refuses an http or https URL without a host";
inline constexpr std::string_view kLoop =
    "urllib re-opens the request through its proxies for ever, until Python gives up";
inline constexpr std::string_view kUnparsedProxy = "urllib refuses the proxy's value";
inline constexpr std::string_view kRefusedURL = "urllib's urlsplit() refuses the URL";
inline constexpr std::string_view kRefusedRequest =
    "http.client refuses the request before it connects: its request line, its Host header, or "
    "the port of the host it would connect to";
inline constexpr std::string_view kEmptyProxyHost =
    "urllib would connect to a proxy on the local machine, as the proxy's host is empty";
inline constexpr std::string_view kUnusableProxy =
    "urllib would speak TLS or FTP to the proxy, or the proxy names no usable host or port";

class PythonProxySelector final : public ReadingSelector {
 public:
  PythonProxySelector(const VariableSource* source, ToolVersion version,
                      std::vector<VariableLookup>* taken)
      : tunnelHostEncoded(version.atLeast(3, 12)) {
    const std::optional<std::string> method = findEnvironmentVariable("REQUEST_METHOD", source);
    const bool underCgi = method.has_value();
    const std::vector<std::pair<std::string, std::string>> variables = variablesOf(source);
    if (taken != nullptr && source == nullptr) {
      taken->push_back({"REQUEST_METHOD", method});
      for (const auto& [name, value] : variables) {
        if (isProxyVariable(name)) taken->push_back({name, value});
      }
    }
    const std::map<std::string, std::pair<std::string, std::string>> proxies =
        proxiesOf(variables, underCgi);
    for (const auto& [scheme, variable] : proxies) {
      if (scheme == "no") continue;
      Hop& hop = hops.emplace(scheme, readHop(variable.second)).first->second;
      hop.variable = variable.first;
    }
    if (const auto found = proxies.find("no"); found != proxies.end()) {
      bypassName = found->second.first;
      readNoProxy(found->second.second);
    }
    // Every answer select() can give, built once: the proxy the request ends at, whose
    // credentials it carries, and whether it is a CONNECT tunnel (port 443 by default).
    for (const auto& [scheme, hop] : hops) {
      if (!hop.usableHost) continue;
      std::vector<const Hop*> carriers = {nullptr};
      for (const auto& [other, carrier] : hops) {
        if (carrier.hasCredentials) carriers.push_back(&carrier);
      }
      for (const Hop* carrier : carriers) {
        for (const bool tunnel : {false, true}) {
          const long port = hop.port >= 0 ? hop.port : (tunnel ? 443 : 80);
          if (port > 65535) continue;
          ProxyList answer;
          if (carrier != nullptr) {
            answer.append(Proxy(hop.host, static_cast<unsigned short>(port),
                                PasswordCredentials(carrier->username, carrier->password)));
          } else {
            answer.append(Proxy(hop.host, static_cast<unsigned short>(port)));
          }
          answers.emplace(std::make_tuple(&hop, carrier, tunnel), std::move(answer));
        }
      }
    }
    // Each scheme that a handler or a proxy variable names, "http" and "https" first, then any
    // other: what urllib makes of a request of it.
    std::vector<std::string> types = {"http", "https", "ftp", "file", "data"};
    for (const auto& [type, hop] : hops) {
      if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
    }
    for (const std::string& type : types) schemes.push_back(answersFor(type));
    otherScheme = answersFor({});
  }

  // Each in a file of its own (ReadingSelector).
  ProxyList select(const std::string& url) const override;
  ReadingDecision decide(const std::string& url) const override;

 private:
  // What the handler chain gives a scheme past the first bypass test, and why.
  struct ChainAnswer {
    ProxyList answer;
    Reason reason = Reason::Unset;
    std::string_view rule;
    std::string variable;  // as ReadingDecision::variable
    bool direct = false;   // `answer` is Proxy::NO_PROXY alone
    Sends sends = Sends::Nothing;
  };

  // The answers for a scheme, by what the tests of the URL's host find.
  struct SchemeAnswers {
    std::string type;          // lower-case; empty for any scheme without a handler or proxy
    ChainAnswer notBypassed;   // no_proxy lets the URL's host through
    ChainAnswer bypassed;      // no_proxy holds it
    ChainAnswer withoutHost;   // the URL has no host, which is never tested
    bool bypassCounts = true;  // the two first answers differ
  };
  // The way of every URL, for select() without a decision to fill and for decide() with one.
  template <bool kRecord>
  [[gnu::always_inline]] ProxyList route(const std::string& written,
                                         ReadingDecision* decision) const {
    // Request's unwrap() strips the URL of white space, as str.strip() reads it, and of
    // "<URL:...>".
    const std::string_view url = __builtin_expect(edgeMayBeSpace(written), 0)
                                     ? unwrapped(written)
                                     : std::string_view(written);
    // (A lambda takes the GNU spelling of the attribute.)
    const auto answer = [&](const URLView& parts) __attribute__((always_inline)) {
      return answerForURL<kRecord>(url, parts, decision);
    };
    // The port's value plays no part: only whether there is one.
    return splitURL<false>(url, answer);
  }

  static bool edgeMayBeSpace(std::string_view url) noexcept {
    const auto plain = [](char c) {
      return c > ' ' && static_cast<unsigned char>(c) < 0x80 && c != '<' && c != '>';
    };
    return !url.empty() &&
           (!(plain(url.front()) && plain(url.back())) || url.substr(0, 4) == "URL:");
  }

  // unwrap(): stripped, then "<...>" and "URL:" taken off, each stripped again.
  static std::string_view unwrapped(std::string_view url) {
    url = strip(url);
    if (url.size() >= 2 && url.front() == '<' && url.back() == '>') {
      url = strip(url.substr(1, url.size() - 2));
    }
    if (url.substr(0, 4) == "URL:") url = strip(url.substr(4));
    return url;
  }

  // Inline, as is all that it calls on the way of a name: a call per step would cost more than
  // most steps.
  template <bool kRecord>
  [[gnu::always_inline]] ProxyList answerForURL(std::string_view url, const URLView& parts,
                                                ReadingDecision* decision) const {
    // urllib's Request reads the scheme as the text before the first ':' (without a '/'), and
    // the host only after "//": a URL that the split reads otherwise is read by urllib's rules.
    if (__builtin_expect(parts.scheme.empty(), 0)) {
      return fromOtherURL(url, decision);
    }
    if (__builtin_expect(urlsplitRefuses(url), 0)) return nothingProposed(decision, kRefusedURL);
    return answerFor<kRecord>(schemeOf(parts.scheme, parts.webScheme, parts.secureWeb()),
                              parts.scheme, url, requestHost(url, parts), decision);
  }

  [[gnu::noinline]] ProxyList fromOtherURL(std::string_view url, ReadingDecision* decision) const {
    const std::size_t colon = url.find(':');
    if (colon == 0 || colon == std::string_view::npos ||
        url.substr(0, colon).find('/') != std::string_view::npos) {
      return nothingProposed(decision, kUnknownType);  // ValueError: unknown url type
    }
    const std::string_view rest = url.substr(colon + 1);
    std::string_view host;
    if (rest.substr(0, 2) == "//") {
      const std::size_t end = rest.find_first_of("/?#", 2);
      host = rest.substr(2, end == std::string_view::npos ? end : end - 2);
    }
    if (urlsplitRefuses(url)) return nothingProposed(decision, kRefusedURL);
    const std::string_view type = url.substr(0, colon);
    const SchemeAnswers& scheme = schemeOf(type, false, false);
    if (decision != nullptr) return answerFor<true>(scheme, type, url, host, decision);
    return answerFor<false>(scheme, type, url, host, nullptr);
  }

  // The answer for a request of `scheme` (written `type`) to `host`, the authority as
  // Request.host holds it.
  template <bool kRecord>
  [[gnu::always_inline]] ProxyList answerFor(const SchemeAnswers& scheme, std::string_view type,
                                             std::string_view url, std::string_view host,
                                             ReadingDecision* decision) const {
    const ChainAnswer* chain = &scheme.notBypassed;
    if (host.empty()) {
      chain = &scheme.withoutHost;
    } else if (kRecord || scheme.bypassCounts) {
      // Only the tests of the URL's own host depend on the URL: past the first proxy handler the
      // request's host is a proxy's, known now.
      if (bypassed<kRecord>(host, decision)) chain = &scheme.bypassed;
    }
    if (kRecord) {
      if (decision->host.empty()) decision->host = host;
      // A scheme without a handler or a proxy of its own: its variable is unset.
      decision->variable = chain->variable.empty() ? foldedCopy(type) + "_proxy" : chain->variable;
      decision->reason = chain->reason;
      decision->rule = chain->rule;
      if (chain->reason == Reason::Bypassed) decision->bypassVariable = bypassName;
    }
    // What the chain sends, http.client checks before it connects.
    if (chain->sends != Sends::Nothing && httpClientRefuses(url, chain->sends, tunnelHostEncoded)) {
      return nothingProposed(decision, kRefusedRequest);
    }
    // A direct connection is built in place, cheaper than a copy.
    if (chain->direct) return ProxyListAccess::directConnection();
    return chain->answer;
  }

  SchemeAnswers answersFor(const std::string& type) const {
    SchemeAnswers scheme;
    scheme.type = type;
    scheme.notBypassed = openRequest(type, Host::Passes);
    scheme.bypassed = openRequest(type, Host::Bypassed);
    scheme.withoutHost = openRequest(type, Host::None);
    scheme.bypassCounts = !(scheme.notBypassed.answer == scheme.bypassed.answer);
    for (ChainAnswer* chain : {&scheme.notBypassed, &scheme.bypassed, &scheme.withoutHost}) {
      chain->direct = chain->answer == ProxyList(Proxy::NO_PROXY);
    }
    return scheme;
  }

  // The answers of `scheme` compared in any case, as urllib lower-cases a scheme.
  [[gnu::always_inline]] const SchemeAnswers& schemeOf(std::string_view scheme, bool web,
                                                       bool secure) const {
    // Most URLs write "http" or "https" as they are; others in any letter case.
    if (web) return schemes[secure ? 1 : 0];
    return otherSchemeOf(scheme);
  }

  [[gnu::noinline]] const SchemeAnswers& otherSchemeOf(std::string_view scheme) const {
    for (const SchemeAnswers& known : schemes) {
      if (equalsFolded(scheme, known.type)) return known;
    }
    return otherScheme;
  }

  // What the URL's own host is to the bypass tests.
  enum class Host { Passes, Bypassed, None };

  // The request as urllib's Request holds it on its way through the handlers.
  struct Request {
    std::string_view type;             // Request.type, in lower case
    const Hop* at = nullptr;           // the proxy that Request.host now names; none: the URL's
    const Hop* credentials = nullptr;  // whose Proxy-authorization header it carries
    bool tunnel = false;               // Request._tunnel_host is set: a CONNECT
    const Hop* tunnelHop = nullptr;    // the proxy it tunnels to; none: the URL's host
    bool proxied = false;              // Request.has_proxy()
  };

  // The proxy handler of `type`, as OpenerDirector.add_handler() files ProxyHandler's methods:
  // a name holding '_' ("a_b_open") files as no "open" method at all.
  const Hop* handlerHop(std::string_view type) const {
    if (type.empty() || type.find('_') != std::string_view::npos) return nullptr;
    const auto found = hops.find(type);
    return found == hops.end() ? nullptr : &found->second;
  }

  // ProxyHandler.proxy_open(): passed on, re-opened in the proxy's scheme, or raising.
  enum class Step { Next, Reopen, Fails };

  Step proxyOpen(Request& request, const Hop& hop, Host url, ChainAnswer& why) const {
    if (!hop.parsed) {  // _parse_proxy raises
      why.rule = kUnparsedProxy;
      return Step::Fails;
    }
    const std::string_view original = request.type;
    const std::string_view proxyType = hop.scheme ? std::string_view(*hop.scheme) : original;
    // "if req.host and proxy_bypass(req.host): return None"
    const bool hostBypassed =
        request.at == nullptr
            ? url == Host::Bypassed
            : !request.at->hostport.empty() && bypassed<false>(request.at->hostport, nullptr);
    if (hostBypassed) return Step::Next;
    // Refused where urllib would use the proxy.
    if (hop.hostFromPassword) {
      why.reason = Reason::FromPassword;
      return Step::Fails;
    }
    if (hop.hasCredentials) request.credentials = &hop;
    // Request.set_proxy()
    if (request.type == "https" && !request.tunnel) {
      request.tunnel = true;
      request.tunnelHop = request.at;
    } else {
      request.type = proxyType;
      request.proxied = true;
    }
    request.at = &hop;
    return original == proxyType || original == "https" ? Step::Next : Step::Reopen;
  }

  // OpenerDirector.open() of a request of `type`: its processors, then the "default" handlers,
  // those of its scheme, and the "unknown" ones, each ProxyHandler's before urllib's own; a
  // request that a proxy handler re-opens in the proxy's scheme goes through all of them again.
  ChainAnswer openRequest(std::string_view type, Host url) const {
    ChainAnswer why;
    const Hop* named = handlerHop(type);
    why.variable = named != nullptr ? named->variable
                   : type.empty()   ? std::string()
                                    : std::string(type) + "_proxy";
    const auto nothing = [&why](Reason reason, std::string_view rule) {
      // A proxy refused as its host would come from its password says so.
      if (why.reason != Reason::FromPassword) why.reason = reason;
      if (why.rule.empty()) why.rule = rule;
      why.answer = ProxyList();
      return why;
    };
    Request request;
    request.type = type;
    // A request re-opened into a state it was in before loops for ever in urllib, until Python
    // gives up with a RecursionError: nothing is proposed then. A state is the scheme and where
    // the host came from (the URL, or a hop): a handful only.
    std::array<std::pair<std::string_view, const Hop*>, 16> seen{};
    std::size_t states = 0;
    const auto hostEmpty = [&] {
      return request.at != nullptr ? request.at->hostport.empty() : url == Host::None;
    };
    for (;;) {
      const std::pair<std::string_view, const Hop*> state(request.type, request.at);
      if (std::find(seen.begin(), seen.begin() + states, state) != seen.begin() + states ||
          states == seen.size()) {
        return nothing(Reason::NothingProposed, kLoop);
      }
      seen[states++] = state;
      // The HTTP request processor: "no host given".
      if ((request.type == "http" || request.type == "https") && hostEmpty()) {
        return nothing(Reason::NothingProposed, kNoHost);
      }
      Step step = Step::Next;
      if (const Hop* hop = handlerHop("default")) step = proxyOpen(request, *hop, url, why);
      if (step == Step::Fails) return nothing(Reason::NothingProposed, {});
      if (step == Step::Reopen) continue;
      const std::string_view protocol = request.type;
      if (const Hop* hop = handlerHop(protocol)) step = proxyOpen(request, *hop, url, why);
      if (step == Step::Fails) return nothing(Reason::NothingProposed, {});
      if (step == Step::Reopen) continue;
      // urllib's own handlers: a connection, or a request that needs no proxy (a file, data).
      if (protocol == "http" || protocol == "https" || protocol == "ftp") {
        if (!request.proxied && !request.tunnel) {
          why.reason = url == Host::Bypassed ? Reason::Bypassed : Reason::Unset;
          why.answer = ProxyListAccess::directConnection();
          if (protocol != "ftp") why.sends = Sends::Direct;
          return why;
        }
        // A CONNECT tunnel or plain HTTP to the proxy can be expressed; TLS or FTP to the proxy
        // itself cannot.
        if (!request.tunnel && protocol != "http") {
          return nothing(Reason::NothingProposed, kUnusableProxy);
        }
        const auto answer =
            answers.find(std::make_tuple(request.at, request.credentials, request.tunnel));
        if (answer == answers.end()) {
          return nothing(Reason::NothingProposed,
                         request.at->emptyHost ? kEmptyProxyHost : kUnusableProxy);
        }
        why.reason = Reason::Proxied;
        why.variable = request.at->variable;
        why.answer = answer->second;
        // A request re-opened through a proxy's proxy tunnels to the first, and asks for the
        // whole URL.
        why.sends =
            request.tunnel && request.tunnelHop == nullptr ? Sends::Tunneled : Sends::Proxied;
        if (request.tunnelHop != nullptr &&
            tunnelRefused(request.tunnelHop->hostport, tunnelHostEncoded)) {
          return nothing(Reason::NothingProposed, kRefusedRequest);
        }
        return why;
      }
      if (protocol == "file" || protocol == "data") {
        return nothing(Reason::NothingProposed, kNoNetwork);
      }
      if (const Hop* hop = handlerHop("unknown")) step = proxyOpen(request, *hop, url, why);
      if (step == Step::Fails) return nothing(Reason::NothingProposed, {});
      if (step == Step::Reopen) continue;
      return nothing(Reason::NothingProposed, kNoHandler);  // UnknownHandler: "unknown url type"
    }
  }

  void readNoProxy(const std::string& value) {
    hasNoProxy = true;
    everything = value == "*";
    // Each name after a '.', written once into the list: looked up with a '.' in front, it
    // matches the name itself and every host ending in '.' and it (DottedName), a leading '*'
    // included, which is a byte to Python and no wildcard then.
    const std::size_t items = byte_words::countByte(value, ',') + 1;
    PatternList patterns;
    patterns.reserve(value.size() + items, items);
    forEachPythonName(value, [&](std::string_view, std::string_view name) {
      // "." alone for a name of dots: the hosts ending in '.'.
      namesWithPort = namesWithPort || name.find(':') != std::string_view::npos;
      if (hasNonAscii(name)) {
        patterns.pushLowerCase(".", pythonLower(name));
      } else {
        patterns.pushLowerCase(".", name);
      }
    });
    patterns.shrink_to_fit();
    names = BypassIndex(std::move(patterns));
  }

  // The request's host as urllib's Request holds it: the URL's authority, after the "://" that
  // the split found (decoded where it is compared).
  [[gnu::always_inline]] static std::string_view requestHost(std::string_view url,
                                                             const URLView& parts) {
    // Without user information the authority starts at the host the split found, and only a
    // port may follow it.
    const bool fromHost = !parts.hasUserInfo && parts.host.data() != nullptr;
    const std::size_t start = fromHost ? static_cast<std::size_t>(parts.host.data() - url.data())
                                       : parts.scheme.size() + url_split::kSchemeSeparator.size();
    const std::size_t hostEnd = start + (fromHost ? parts.host.size() : 0);
    if (fromHost && parts.portStatus == URLView::Port::None) return parts.host;
    return url.substr(start, url_split::nextSpecial<true>(url, hostEnd) - start);
  }

  // proxy_bypass_environment(req.host): the host with its port, and without it, each compared
  // with every name and as ending in '.' and the name.
  // With a decision, the host and port as compared and the entry that matched are written into
  // it.
  template <bool kRecord>
  [[gnu::always_inline]] bool bypassed(std::string_view requested,
                                       ReadingDecision* decision) const {
    if (!hasNoProxy) return false;
    if (everything) {
      if (kRecord) decision->host = requested;
      return true;
    }
    // Most hosts hold neither an upper-case letter nor a '%', and are compared as they stand.
    if (!hasUpperCase<true>(requested)) return bypassedAsFolded<kRecord>(requested, decision);
    return bypassedOnceFolded<kRecord>(requested, decision);
  }

  // Request.host is decoded, and compared in lower case.
  template <bool kRecord>
  [[gnu::noinline]] bool bypassedOnceFolded(std::string_view requested,
                                            ReadingDecision* decision) const {
    if (requested.find('%') != std::string_view::npos) {
      return bypassedLowered<kRecord>(percentDecode(requested), decision);
    }
    return bypassedLowered<kRecord>(requested, decision);
  }

  // str.lower() knows Unicode; an ASCII host is folded without a copy on the heap.
  template <bool kRecord>
  bool bypassedLowered(std::string_view host, ReadingDecision* decision) const {
    if (hasNonAscii(host)) return bypassedAsFolded<kRecord>(pythonLower(host), decision);
    return bypassedAsFolded<kRecord>(FoldedText(host).view(), decision);
  }

  template <bool kRecord>
  [[gnu::always_inline]] bool bypassedAsFolded(std::string_view host,
                                               ReadingDecision* decision) const {
    // _splitport: a ':' and digits alone at the end, found from the end.
    std::string_view hostOnly = host;
    std::size_t digits = host.size();
    while (digits > 0 && ascii::isDigit(host[digits - 1])) --digits;
    if (digits > 0 && host[digits - 1] == ':') hostOnly = host.substr(0, digits - 1);
    if (kRecord) return recordedBypass(host, hostOnly, *decision);
    // The host with its port can match only a name that holds a ':' itself.
    return names.matches(DottedName(hostOnly).view()) ||
           (namesWithPort && hostOnly.size() != host.size() &&
            names.matches(DottedName(host).view()));
  }

  // bypassedAsFolded(), with the host and the entry written into `decision`.
  bool recordedBypass(std::string_view host, std::string_view hostOnly,
                      ReadingDecision& decision) const {
    decision.host = hostOnly;
    if (hostOnly.size() != host.size()) decision.port = host.substr(hostOnly.size() + 1);
    std::optional<std::string_view> found = names.find(DottedName(hostOnly).view());
    if (!found && namesWithPort && hostOnly.size() != host.size()) {
      found = names.find(DottedName(host).view());
    }
    // Each name is held after a '.', which a name of dots alone is.
    if (found) decision.entry = *found == "." ? std::string(".") : std::string(found->substr(1));
    return found.has_value();
  }

  std::map<std::string, Hop, std::less<>> hops;  // by scheme
  std::string bypassName;                        // the name that gave no_proxy
  std::map<std::tuple<const Hop*, const Hop*, bool>, ProxyList> answers;
  bool tunnelHostEncoded;  // set_tunnel() encodes its host with "idna"
  bool hasNoProxy = false;
  bool everything = false;             // no_proxy is "*" exactly
  BypassIndex names;                   // each name after a '.', as DottedName looks it up
  bool namesWithPort = false;          // whether any of those names holds a ':'
  std::vector<SchemeAnswers> schemes;  // "http", "https", then the others with a handler or a proxy
  SchemeAnswers otherScheme;           // any other
};

}  // namespace foundation::httpproxy::readings::python_detail

#endif  // HTTPPROXY_SRC_READINGS_PYTHON_PYTHON_SELECTOR_H
