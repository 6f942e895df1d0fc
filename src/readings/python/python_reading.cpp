#include "readings/python/python_reading.h"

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
#include "patterns/pattern_list.h"
#include "readings/case_fold.h"
#include "readings/dotted_name.h"
#include "readings/reading_decision.h"
#include "readings/variables.h"

namespace foundation::httpproxy::readings {

namespace {

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// str.strip(): Python's whitespace, ASCII part.
std::string_view strip(std::string_view text) {
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' ||
           (c >= '\x1c' && c <= '\x1f');
  };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// Whether getproxies_environment looks at the variable `name`: it ends in "_proxy" in any case.
bool isProxyVariable(std::string_view name) { return endsWith(foldedCopy(name), "_proxy"); }

// getproxies_environment: every name ending in "_proxy" in any case with a value, then, under
// CGI, "http" forgotten, then the names ending in lower-case "_proxy" again, an empty one taking
// its entry away. Each scheme's value comes with the name that gave it.
std::map<std::string, std::pair<std::string, std::string>> proxiesOf(
    const std::vector<std::pair<std::string, std::string>>& variables, bool underCgi) {
  std::map<std::string, std::pair<std::string, std::string>> proxies;
  for (const auto& [name, value] : variables) {
    if (!value.empty() && isProxyVariable(name)) {
      proxies[foldedCopy(name).substr(0, name.size() - 6)] = {name, value};
    }
  }
  if (underCgi) proxies.erase("http");
  for (const auto& [name, value] : variables) {
    if (!endsWith(name, "_proxy")) continue;
    const std::string key = foldedCopy(name).substr(0, name.size() - 6);
    if (!value.empty()) {
      proxies[key] = {name, value};
    } else {
      proxies.erase(key);
    }
  }
  return proxies;
}

std::vector<std::pair<std::string, std::string>> variablesOf(const VariableSource* source) {
  std::vector<std::pair<std::string, std::string>> variables;
  if (source == nullptr) return environmentEntries();
  for (const char* key : {"http", "https", "ftp", "no"}) {
    for (const std::string& name :
         {std::string(key) + "_proxy", asciiUpperName(std::string(key) + "_proxy")}) {
      if (std::optional<std::string> value = (*source)(name)) variables.emplace_back(name, *value);
    }
  }
  return variables;
}

// `bytes` decoded as UTF-8 with errors="replace", as CPython decodes: each maximal piece of an
// ill-formed sequence (Unicode's "maximal subpart") becomes U+FFFD, written in UTF-8 again.
std::string utf8WithReplacement(const std::string& bytes) {
  const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80;  // the second byte's range; the others' is 80..BF
    unsigned char high = 0xBF;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    std::size_t good = length == 0 ? 0 : 1;
    while (good < length && i + good < bytes.size()) {
      const unsigned char next = byte(i + good);
      if (next < (good == 1 ? low : 0x80) || next > (good == 1 ? high : 0xBF)) break;
      ++good;
    }
    if (length != 0 && good == length) {
      text.append(bytes, i, length);
      i += length;
    } else {
      text += "\xEF\xBF\xBD";
      i += good == 0 ? 1 : good;
    }
  }
  return text;
}

// proxy_bypass_environment's names: between commas, stripped, empty ones skipped, and without
// their leading dots; `visit` is given each as written (stripped) and as compared.
template <typename Visit>
void forEachPythonName(std::string_view value, Visit&& visit) {
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t comma = value.find(',', start);
    if (comma == std::string_view::npos) comma = value.size();
    const std::string_view written = strip(value.substr(start, comma - start));
    start = comma + 1;
    if (written.empty()) continue;
    std::string_view name = written;
    while (!name.empty() && name.front() == '.') name.remove_prefix(1);
    visit(written, name);
  }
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
  std::string host;               // without the port; an IPv6 literal keeps its brackets
  long port = -1;                 // -1: the connection's default; beyond 65535 once too large
};

Hop readHop(const std::string& value) {
  Hop hop;
  // _splittype: a scheme is the text before the first ':' holding no '/'.
  std::string_view rest = value;
  const std::size_t colon = value.find(':');
  if (colon != std::string::npos && colon > 0 &&
      std::string_view(value).substr(0, colon).find('/') == std::string_view::npos) {
    hop.scheme = foldedCopy(std::string_view(value).substr(0, colon));
    rest = std::string_view(value).substr(colon + 1);
  }
  std::string_view authority;
  if (rest.empty() || rest.front() != '/') {
    hop.scheme.reset();
    authority = value;
  } else {
    if (rest.size() < 2 || rest[1] != '/') return hop;
    const std::size_t at = rest.find('@');
    const std::size_t end = rest.find('/', at != std::string_view::npos ? at : 2);
    authority = rest.substr(2, end == std::string_view::npos ? end : end - 2);
  }
  hop.parsed = true;
  std::string_view hostport = authority;
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    hostport = authority.substr(at + 1);
    if (const std::size_t separator = userinfo.find(':'); separator != std::string_view::npos) {
      const std::string_view user = userinfo.substr(0, separator);
      const std::string_view password = userinfo.substr(separator + 1);
      if (!user.empty() && !password.empty()) {
        hop.hasCredentials = true;
        // unquote(): UTF-8, each ill-formed piece replaced by U+FFFD.
        hop.username = utf8WithReplacement(percentDecode(user));
        hop.password = utf8WithReplacement(percentDecode(password));
      }
    }
  }
  // urllib takes the host after the authority's last '@', which is the value's last one unless
  // a '/' in the password ended the authority early: then its host is a piece of the password.
  hop.hostFromPassword =
      startsInsidePassword(value, static_cast<std::size_t>(hostport.data() - value.data()));
  hop.hostport = percentDecode(hostport);
  // http.client's _get_hostport and its refusal of blanks and control bytes in a host.
  std::string host = hop.hostport;
  const std::size_t lastColon = host.rfind(':');
  const std::size_t lastBracket = host.rfind(']');
  if (lastColon != std::string::npos &&
      (lastBracket == std::string::npos || lastColon > lastBracket)) {
    const std::string_view digits = strip(std::string_view(host).substr(lastColon + 1));
    if (!digits.empty()) {
      // int(): a sign, then digits with single '_' between them; leading zeros are fine.
      std::string_view number = digits;
      bool negative = false;
      if (number.front() == '+' || number.front() == '-') {
        negative = number.front() == '-';
        number.remove_prefix(1);
      }
      if (number.empty() || number.front() == '_' || number.back() == '_') return hop;
      long parsed = 0;
      for (std::size_t i = 0; i < number.size(); ++i) {
        const char c = number[i];
        if (c == '_' && number[i - 1] != '_') continue;
        if (!ascii::isDigit(c)) return hop;  // "nonnumeric port"
        if (parsed <= 65535) parsed = parsed * 10 + (c - '0');
      }
      // A negative port or one past 65535 is refused when the connection is made.
      if (negative && parsed != 0) return hop;
      hop.port = parsed;
    }
    host.erase(lastColon);
  }
  // _validate_host() reads the host without its port, which int() has stripped of blanks.
  for (const char c : host) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return hop;
  }
  if (host.empty() || host == "[]") return hop;
  hop.host = std::move(host);
  hop.usableHost = true;
  return hop;
}

using Reason = ReadingDecision::Reason;

constexpr std::string_view kNoHandler = "urllib has no handler for the scheme";
constexpr std::string_view kNoHost = "urllib refuses an http or https URL without a host";
constexpr std::string_view kLoop =
    "urllib re-opens the request through its proxies for ever, until Python gives up";
constexpr std::string_view kUnparsedProxy = "urllib refuses the proxy's value";
constexpr std::string_view kUnusableProxy =
    "urllib would speak TLS or FTP to the proxy, or the proxy names no usable host or port";

class PythonProxySelector final : public ReadingSelector {
 public:
  PythonProxySelector(const VariableSource* source, std::vector<VariableLookup>* taken) {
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
    for (std::size_t type = 0; type < kSchemes.size(); ++type) {
      const Hop* first = hopOf(kSchemes[type]);
      hasHop[type] = first != nullptr;
      throughHops[type].variable =
          first != nullptr ? first->variable : std::string(kSchemes[type]) + "_proxy";
      throughHops[type].answer = followHops(kSchemes[type], {}, false, &throughHops[type]);
    }
  }

  ProxyList select(const std::string& url) const override { return route<false>(url, nullptr); }

  ReadingDecision decide(const std::string& url) const override {
    ReadingDecision decision;
    decision.answer = route<true>(url, &decision);
    return decision;
  }

 private:
  // What the handler chain gives a scheme past the first bypass test, and why.
  struct ChainAnswer {
    ProxyList answer;
    Reason reason = Reason::Unset;
    std::string_view rule;
    std::string variable;  // as ReadingDecision::variable
  };

  // The way of every URL, for select() without a decision to fill and for decide() with one.
  template <bool kRecord>
  [[gnu::always_inline]] ProxyList route(const std::string& url, ReadingDecision* decision) const {
    // (A lambda takes the GNU spelling of the attribute.)
    const auto answer = [&](const URLView& parts) __attribute__((always_inline)) {
      return answerForURL<kRecord>(url, parts, decision);
    };
    // The port's value plays no part: only whether there is one.
    return splitURL<false>(url, answer);
  }

  [[gnu::noinline]] static ProxyList refused(ReadingDecision* decision, std::string_view rule) {
    if (decision != nullptr) {
      decision->reason = Reason::NothingProposed;
      decision->rule = rule;
    }
    return ProxyList();
  }

  // Inline, as is all that it calls on the way of a name: a call per step would cost more than
  // most steps.
  template <bool kRecord>
  [[gnu::always_inline]] ProxyList answerForURL(std::string_view url, const URLView& parts,
                                                ReadingDecision* decision) const {
    const std::size_t type = schemeIndex(parts);
    if (type == kSchemes.size()) return refused(decision, kNoHandler);
    // Past the first proxy handler the request's host is a proxy's, known now: only the first
    // bypass test depends on the URL.
    const std::string_view host = requestHost(url, parts);
    if (kRecord) {
      decision->variable = throughHops[type].variable;
      decision->host = host;
    }
    // The HTTP request processor, which runs before any handler: "no host given".
    if (host.empty() && type < 2) return refused(decision, kNoHost);
    if (!hasHop[type]) return ProxyListAccess::directConnection();
    if (!host.empty() && bypassed<kRecord>(host, decision)) {
      if (kRecord) {
        decision->reason = Reason::Bypassed;
        decision->bypassVariable = bypassName;
      }
      return ProxyListAccess::directConnection();
    }
    if (kRecord) {
      decision->reason = throughHops[type].reason;
      decision->rule = throughHops[type].rule;
    }
    return throughHops[type].answer;
  }

  static constexpr std::array<std::string_view, 3> kSchemes = {"http", "https", "ftp"};

  // The index in kSchemes of `scheme` compared in any case, as urllib lower-cases a scheme;
  // kSchemes.size() for any other.
  static std::size_t schemeIndex(const URLView& parts) {
    // Most URLs write "http" or "https" as they are; others in any letter case.
    if (parts.webScheme) return parts.secureWeb() ? 1 : 0;
    const std::string_view scheme = parts.scheme;
    if (equalsFoldedLiteral(scheme, "http")) return 0;
    if (equalsFoldedLiteral(scheme, "https")) return 1;
    std::size_t index = 2;
    while (index < kSchemes.size() && !equalsFolded(scheme, kSchemes[index])) ++index;
    return index;
  }

  // The answer for a request of scheme `type` to `host`, the first bypass test left out when
  // `testFirst` is false. The request as ProxyHandler.proxy_open leaves it: each hop's proxy
  // becomes the request's host; a request re-opened in the proxy's scheme goes through the
  // handler again, in that scheme, with the proxy as its host; the Proxy-authorization header
  // stays until a later hop sets its own.
  // With `why`, the reason of the answer is written into it.
  ProxyList followHops(std::string_view type, std::string_view host, bool testFirst,
                       ChainAnswer* why) const {
    const auto nothing = [why](Reason reason, std::string_view rule) {
      if (why != nullptr) {
        why->reason = reason;
        why->rule = rule;
      }
      return ProxyList();
    };
    const Hop* current = nullptr;  // the proxy the request now goes to; none: direct
    const Hop* credentials = nullptr;
    bool tunnel = false;
    // A request re-opened into a state it was in before loops for ever in urllib, until Python
    // gives up with a RecursionError: nothing is proposed then.
    // A state is the scheme and where the host came from (the URL, or a hop): a handful only.
    std::array<std::pair<std::string_view, const Hop*>, 16> seen{};
    std::size_t states = 0;
    for (;;) {
      const std::pair<std::string_view, const Hop*> state(type, current);
      if (std::find(seen.begin(), seen.begin() + states, state) != seen.begin() + states ||
          states == seen.size()) {
        return nothing(Reason::NothingProposed, kLoop);
      }
      seen[states++] = state;
      const Hop* found = hopOf(type);
      const bool test = testFirst || states > 1;
      if (found == nullptr || (test && !host.empty() && bypassed<false>(host, nullptr))) break;
      const Hop& hop = *found;
      if (!hop.parsed) return nothing(Reason::NothingProposed, kUnparsedProxy);
      if (hop.hostFromPassword) return nothing(Reason::FromPassword, {});
      if (hop.hasCredentials) credentials = &hop;
      const std::string_view proxyType = hop.scheme ? std::string_view(*hop.scheme) : type;
      if (type == "https") {
        tunnel = true;  // a CONNECT through the proxy, whatever its scheme
        current = &hop;
        break;
      }
      current = &hop;
      host = hop.hostport;
      if (proxyType == type) break;
      type = schemeName(proxyType);  // re-opened in the proxy's scheme
      if (type.empty()) return nothing(Reason::NothingProposed, kNoHandler);
      // The HTTP request processor runs before the proxy handler: "no host given".
      if (host.empty() && type != "ftp") return nothing(Reason::NothingProposed, kNoHost);
    }
    if (current == nullptr) {
      // Every hop's host bypassed: urllib connects to the URL's host.
      if (why != nullptr && testFirst) why->reason = Reason::Bypassed;
      return ProxyListAccess::directConnection();
    }
    // The connection: a CONNECT tunnel or plain HTTP to the proxy can be expressed; TLS or FTP
    // to the proxy itself cannot.
    if (!tunnel && type != "http") return nothing(Reason::NothingProposed, kUnusableProxy);
    const auto answer = answers.find(std::make_tuple(current, credentials, tunnel));
    if (answer == answers.end()) return nothing(Reason::NothingProposed, kUnusableProxy);
    if (why != nullptr) why->reason = Reason::Proxied;
    return answer->second;
  }

  void readNoProxy(const std::string& value) {
    hasNoProxy = true;
    everything = value == "*";
    // Each name after a '.', written once into the list: looked up with a '.' in front, it
    // matches the name itself and every host ending in '.' and it (DottedName), a leading '*'
    // included, which is a byte to Python and no wildcard then.
    const auto items = static_cast<std::size_t>(std::count(value.begin(), value.end(), ',')) + 1;
    PatternList patterns;
    patterns.reserve(value.size() + items, items);
    forEachPythonName(value, [&](std::string_view, std::string_view name) {
      // "." alone for a name of dots: the hosts ending in '.'.
      namesWithPort = namesWithPort || name.find(':') != std::string_view::npos;
      patterns.pushLowerCase(".", name);
    });
    patterns.shrink_to_fit();
    names = BypassIndex(std::move(patterns));
  }

  // The stored name of one of the three schemes urllib opens (compared in any case, as
  // urllib lower-cases a scheme), so that states compare cheaply; empty for any other.
  static std::string_view schemeName(std::string_view scheme) {
    for (const std::string_view name : {"http", "https", "ftp"}) {
      if (equalsFolded(scheme, name)) return name;
    }
    return {};
  }

  const Hop* hopOf(std::string_view scheme) const {
    const auto found = hops.find(scheme);
    return found == hops.end() ? nullptr : &found->second;
  }

  // The request's host as urllib's Request holds it: the URL's authority, after the "://" that
  // the split found (decoded where it is compared).
  static std::string_view requestHost(std::string_view url, const URLView& parts) {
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
      return bypassedAsFolded<kRecord>(FoldedText(percentDecode(requested)).view(), decision);
    }
    return bypassedAsFolded<kRecord>(FoldedText(requested).view(), decision);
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
  bool hasNoProxy = false;
  bool everything = false;                     // no_proxy is "*" exactly
  BypassIndex names;                           // each name after a '.', as DottedName looks it up
  bool namesWithPort = false;                  // whether any of those names holds a ':'
  std::array<bool, kSchemes.size()> hasHop{};  // a proxy variable for the scheme
  std::array<ChainAnswer, kSchemes.size()> throughHops;  // the answer past the first bypass test
};

}  // namespace

std::shared_ptr<ReadingSelector> pythonProxySelector(const VariableSource* source,
                                                     std::vector<VariableLookup>* taken) {
  return std::make_shared<PythonProxySelector>(source, taken);
}

std::optional<std::string> writtenPythonEntry(std::string_view list, std::string_view held) {
  std::optional<std::string> written;
  if (list == "*") return written;
  forEachPythonName(list, [&](std::string_view text, std::string_view name) {
    if (!written && (name.empty() ? held == "." : foldedCopy(name) == held)) {
      written = std::string(text);
    }
  });
  return written;
}

}  // namespace foundation::httpproxy::readings
