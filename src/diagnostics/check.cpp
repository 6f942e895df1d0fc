/*
 * Runs tables of small checks over settings that were read beforehand and collects what they find.
 * checkEnvironment() wraps a reading in the subject type its table expects and passes both to
 * runChecks(), which stamps the table's code on the finding. The checks word their findings
 * through said(), directly or through a subject's about(), which fills in the variable and the
 * value. Findings follow table order within a subject, and subjects follow the order of
 * checkEnvironment(). Some subjects hold references and views, so the strings behind them must
 * outlive the runChecks() call.
 */
#include "diagnostics/check.h"
#include "parsing/ascii.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <utility>

#include "diagnostics/text.h"
#include "environment/environment.h"
#include "parsing/password_mask.h"
#include "parsing/url_components.h"
#include "patterns/bypass_index.h"
#include "readings/descriptor.h"
#include "selectors/bypass_list.h"

namespace foundation::httpproxy::diagnostics {

namespace {

// Every check reads one kind of subject and either finds nothing or says one thing about it.
template <typename Subject>
struct Check {
  std::string_view code;
  // Returns nullopt when there is nothing to say. The pointer is called without a null test, so
  // every row of a table needs a function.
  std::optional<ProxyFinding> (*find)(const Subject&);
};

// N is deduced from the table, so a new row is enough to have a check run. A finding does not stop
// the later checks: the entry "API.example:80" gets both bypass-port and bypass-case.
template <typename Subject, std::size_t N>
void runChecks(const Check<Subject> (&checks)[N], const Subject& subject,
               std::vector<ProxyFinding>& findings) {
  for (const Check<Subject>& check : checks) {
    if (std::optional<ProxyFinding> finding = check.find(subject)) {
      // The check functions leave the code unset; it is filled in here, so a code and its function
      // are paired in the table alone.
      finding->code = std::string(check.code);
      findings.push_back(std::move(*finding));
    }
  }
}

// The message reads: what the library makes of the value; what the others make of it, where
// that helps; then what to write instead.
ProxyFinding said(std::string variable, std::string value, std::string_view meaning,
                  std::string_view advice, std::string others = "") {
  ProxyFinding finding;
  finding.variable = std::move(variable);
  finding.value = std::move(value);
  finding.message = meaning;
  if (!others.empty()) {
    finding.message += "; ";
    finding.message += others;
    // Moved only after the message has copied the text, since the move may leave `others` empty.
    finding.others = std::move(others);
  }
  // The full stop is added here, so `meaning` and `others` must come without one. The result reads
  // "meaning. advice" or "meaning; others. advice".
  finding.message += ". ";
  finding.message += advice;
  return finding;
}

// std::isspace() is undefined for a negative argument other than EOF, and a plain char outside
// ASCII may be negative, hence the cast.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
// True for an empty text, so a caller that needs at least one character must test for that itself,
// as addressRange() and hostAndPort() do for their digits.
bool allOf(std::string_view text, bool (*test)(char)) {
  return std::all_of(text.begin(), text.end(), test);
}
bool anyOf(std::string_view text, bool (*test)(char)) {
  return std::any_of(text.begin(), text.end(), test);
}

// What the tools whose rules say `fact` do, as the "others" of a finding: "curl and Go read it
// as an address range". The verb is written for more than one tool; a single one takes its
// third person.
std::string said(bool readings::ToolRules::*fact, const std::string& verbPhrase) {
  const std::vector<std::string_view> names =
      readings::toolNamesWhere([fact](const readings::ToolRules& rules) { return rules.*fact; });
  // With no tool to name, the empty string makes the other said() leave the whole clause out of
  // the message.
  if (names.empty()) return {};
  const std::string tools = readings::sentenceList(names);
  if (names.size() > 1) return tools + " " + verbPhrase;
  // "speak" to "speaks", "accept" to "accepts", "take" to "takes", "fall back" to "falls back".
  const std::size_t verbEnd = std::min(verbPhrase.find(' '), verbPhrase.size());
  // For "speak SOCKS to it" verbEnd is 5, which gives "speaks SOCKS to it"; a phrase of one word
  // gets its "s" at the end. Only a verb that takes a plain "s" comes out right, so choose one
  // when adding a phrase.
  return tools + " " + verbPhrase.substr(0, verbEnd) + "s" + verbPhrase.substr(verbEnd);
}

// The ports the tools give a proxy written without one: "curl assumes port 1080, Go and Python
// port 80".
std::string defaultPorts() {
  std::vector<unsigned> ports;
  for (const readings::ReadingDescriptor* tool : readings::toolDescriptors()) {
    const unsigned port = tool->rules.portWhenNone;
    // A port of 0 stands for a tool without a default and is left out. Each other port is kept
    // once, in the order the tools first give it, so that tools sharing a port are named together
    // below.
    if (port != 0 && std::find(ports.begin(), ports.end(), port) == ports.end()) {
      ports.push_back(port);
    }
  }
  std::string text;
  for (const unsigned port : ports) {
    const std::vector<std::string_view> names = readings::toolNamesWhere(
        [port](const readings::ToolRules& rules) { return rules.portWhenNone == port; });
    // Only the first group carries the verb, in the number its names call for; the later groups
    // lean on it and add just their names and port.
    if (text.empty()) {
      text = readings::sentenceList(names) + (names.size() == 1 ? " assumes" : " assume");
    } else {
      text += ", " + readings::sentenceList(names);
    }
    text += " port " + std::to_string(port);
  }
  return text;
}

// An IPv4 or IPv6 address as written, brackets allowed.
bool looksLikeAddress(std::string_view text) {
  // A size above 2 means that something stands between the brackets; "[]" keeps them and then
  // fails both tests below.
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') {
    text = text.substr(1, text.size() - 2);
  }
  if (text.empty()) return false;
  if (text.find(':') != std::string_view::npos) {
    return allOf(text, [](char c) { return ascii::isHexDigit(c) || c == ':' || c == '.'; });
  }
  return std::count(text.begin(), text.end(), '.') == 3 &&
         allOf(text, [](char c) { return ascii::isDigit(c) || c == '.'; });
}

// ---- Bypass entries -------------------------------------------------------------------------

struct BypassEntry {
  // References to strings that checkEnvironment() keeps for the length of one loop step; a
  // BypassEntry must not be stored beyond that.
  const std::string& variable;
  const std::string& entry;
  // The whole list, prepared once: asking it for each entry keeps a long list linear.
  const BypassIndex& index;

  // Files the finding under this entry, quoted as written. A check supplies only the wording, and
  // its advice may be replaced below.
  ProxyFinding about(std::string_view meaning, std::string_view advice,
                     std::string others = "") const {
    // An entry holding a proxy URL with its credentials, pasted by mistake, is rewritten by no
    // advice: the password would show in it (hideEntryPassword() masks the rest).
    if (!passwordStretch(entry).empty()) {
      advice = "Remove the credentials: a no_proxy entry names hosts, never a proxy";
    }
    return said(variable, entry, meaning, advice, std::move(others));
  }
  // Asks the whole list rather than this entry, so a check can stay silent when another entry
  // already covers the host.
  bool listMatches(const std::string& host) const { return index.matches(host); }
  std::size_t listSize() const { return index.patterns().size(); }
};

std::optional<ProxyFinding> addressRange(const BypassEntry& subject) {
  const std::string& entry = subject.entry;
  const std::size_t slash = entry.find('/');
  // Nothing after the slash would pass the digit test below, since allOf() accepts an empty text.
  if (slash == std::string::npos || slash + 1 == entry.size()) return std::nullopt;
  if (!looksLikeAddress(std::string_view(entry).substr(0, slash)) ||
      !allOf(std::string_view(entry).substr(slash + 1), ascii::isDigit)) {
    return std::nullopt;
  }
  return subject.about("compared as text, it matches no host",
                       "List the hosts, or use a suffix pattern such as .internal.example",
                       said(&readings::ToolRules::addressRanges, "read it as an address range"));
}

std::optional<ProxyFinding> hostAndPort(const BypassEntry& subject) {
  const std::string_view entry = subject.entry;
  // The last colon is the one before a port: "[::1]:8080" splits into "[::1]" and "8080".
  // Excluding a colon at position 0 also leaves `host` non-empty for front() and back() below.
  const std::size_t colon = entry.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == entry.size()) {
    return std::nullopt;
  }
  const std::string_view host = entry.substr(0, colon);
  const bool bracketed = host.front() == '[' && host.back() == ']';
  // Without brackets, a second colon means a bare IPv6 address, not a port: "fe80::1" would
  // otherwise be read as host "fe80:" and port 1. Such an entry is left to bareIpv6().
  if (!allOf(entry.substr(colon + 1), ascii::isDigit) ||
      (!bracketed && host.find(':') != std::string_view::npos)) {
    return std::nullopt;
  }
  return subject.about(
      "it is compared with a URL's host alone, without the port, so it never "
      "matches",
      "Write the host alone: " + std::string(host),
      said(&readings::ToolRules::bypassPorts, "compare the port too"));
}

std::optional<ProxyFinding> upperCase(const BypassEntry& subject) {
  // Only ASCII capitals count here; bytes outside ASCII belong to nonAscii().
  if (!anyOf(subject.entry, ascii::isUpper)) return std::nullopt;
  const std::string lower = ascii::lowerCase(subject.entry);
  return subject.about(
      "hosts are compared byte for byte, so it does not match a URL that writes the host " + lower,
      "Write it in lower case, as URLs almost always do: " + lower,
      said(&readings::ToolRules::caseInsensitive, "ignore case"));
}

std::optional<ProxyFinding> plainName(const BypassEntry& subject) {
  const std::string& entry = subject.entry;
  if (entry.front() == '.' || entry.front() == '*' || entry.back() == '.' ||
      entry.find('.') == std::string::npos || !anyOf(entry, ascii::isLetter) ||
      entry.find_first_of(":/[") != std::string::npos || anyOf(entry, isBlank) ||
      subject.listMatches("www." + entry)) {
    return std::nullopt;
  }
  return subject.about(
      "it matches the host " + entry + " alone, not www." + entry,
      "Add ." + entry + " to cover the hosts under it",
      said(&readings::ToolRules::nameCoversSubdomains, "cover the hosts under it too"));
}

std::optional<ProxyFinding> domainWithoutName(const BypassEntry& subject) {
  const std::string& entry = subject.entry;
  // The size is tested first because entry[1] is read. A second dot is ruled out because the text
  // after the first one would not be a plain name.
  if (entry.size() < 2 || entry.front() != '.' || entry[1] == '.') return std::nullopt;
  const std::string name = entry.substr(1);
  // With both ".example.com" and "example.com" listed, the second already matches the bare name,
  // so nothing is said about the first.
  if (subject.listMatches(name)) return std::nullopt;
  return subject.about("it matches the hosts under " + name + " but not " + name + " itself",
                       "Add " + name + " to the list to cover it too",
                       said(&readings::ToolRules::dotCoversName, "cover the name itself too"));
}

std::optional<ProxyFinding> bareIpv6(const BypassEntry& subject) {
  const std::string& entry = subject.entry;
  // An address without brackets has at least two colons, as "::1" does; a single colon suggests a
  // host and port, which hostAndPort() looks at. A zone suffix such as "%eth0" fails
  // looksLikeAddress(), so that entry is passed over.
  if (entry.front() == '[' || std::count(entry.begin(), entry.end(), ':') < 2 ||
      !looksLikeAddress(entry)) {
    return std::nullopt;
  }
  return subject.about(
      "a URL writes an IPv6 host in brackets and hosts are compared as written, so it matches no "
      "host",
      "Write it as [" + entry + "]",
      said(&readings::ToolRules::bareIpv6, "accept the address without brackets"));
}

std::optional<ProxyFinding> trailingDot(const BypassEntry& subject) {
  const std::string& entry = subject.entry;
  // A lone "." is skipped, as cutting its dot would leave nothing to suggest.
  if (entry.size() < 2 || entry.back() != '.') return std::nullopt;
  return subject.about(
      "hosts are compared as written, so it matches only URLs whose host ends in "
      "a dot too",
      "Write it without the trailing dot: " + entry.substr(0, entry.size() - 1));
}

std::optional<ProxyFinding> wildcardAmongOthers(const BypassEntry& subject) {
  // A "*" on its own is a plain way to switch the proxy off, so it is reported only when other
  // entries stand beside it.
  if (subject.entry != "*" || subject.listSize() < 2) return std::nullopt;
  return subject.about("it bypasses the proxy for every host, so the other entries have no effect",
                       "Remove it to use the proxy for the other hosts, or keep it alone");
}

std::optional<ProxyFinding> innerBlank(const BypassEntry& subject) {
  if (!anyOf(subject.entry, isBlank)) return std::nullopt;
  std::string commas;
  for (const char c : subject.entry) {
    if (!isBlank(c)) {
      // Builds the list to suggest. A comma goes in only after other text and never after another
      // comma, so "a.example  b.example" with two blanks becomes "a.example,b.example".
      commas += c;
    } else if (!commas.empty() && commas.back() != ',') {
      commas += ',';
    }
  }
  return subject.about(
      "it holds a blank, so it is one pattern, which matches no host; only commas separate entries",
      "Write " + commas);
}

std::optional<ProxyFinding> nonAscii(const BypassEntry& subject) {
  // Where char is signed, such a byte is negative and would never reach 0x80 without the cast.
  if (!anyOf(subject.entry, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return std::nullopt;
  }
  return subject.about(
      "its bytes outside ASCII are compared as they are, so a URL that writes "
      "the name in its xn-- form does not match",
      "Write the name in its xn-- (Punycode) form");
}

// The row order is the order of an entry's findings. The checks are independent, apart from the
// cases their conditions leave to one another.
const Check<BypassEntry> kBypassChecks[] = {
    {"bypass-range", addressRange},
    {"bypass-port", hostAndPort},
    {"bypass-case", upperCase},
    {"bypass-plain-name", plainName},
    {"bypass-domain-only", domainWithoutName},
    {"bypass-bare-ipv6", bareIpv6},
    {"bypass-trailing-dot", trailingDot},
    {"bypass-wildcard", wildcardAmongOthers},
    {"bypass-blank", innerBlank},
    {"bypass-non-ascii", nonAscii},
};

// ---- Proxy values ---------------------------------------------------------------------------

struct ProxyVariable {
  const ProxyVariableReading& reading;
  const std::string& variable;
  const std::string& value;
  // Views into `value`. afterHost() subtracts their pointers, so this must be the result of
  // splitting that very string, not a copy of it.
  URLView parts;

  // Masks the password in the quoted value. `meaning`, `advice` and `others` are passed on
  // unmasked, so a check that quotes part of the value has to mask it first, as textAfterPort()
  // does.
  ProxyFinding about(std::string_view meaning, std::string_view advice,
                     std::string others = "") const {
    return said(variable, maskPassword(value), meaning, advice, std::move(others));
  }
  bool used() const { return reading.value.status == ProxyValue::Status::Used; }
  bool portUnusable() const { return reading.value.status == ProxyValue::Status::UnusablePort; }
  // What the value gives its scheme, as a clause.
  std::string outcome() const {
    // proxies.front() is read only once the status is known to be Used; otherScheme() makes the
    // same test before reading it.
    if (!used()) return reading.scheme + " URLs get no proxy from it";
    return reading.scheme + " URLs get the proxy " + proxyAddress(reading.value.proxies.front());
  }
  // The text of the authority after the host: ":port" and whatever follows it there.
  std::string_view afterHost() const {
    const std::string_view text = value;
    if (parts.host.data() == nullptr) return {};  // nothing after the scheme
    const std::size_t hostEnd =
        static_cast<std::size_t>(parts.host.data() - text.data()) + parts.host.size();
    const std::size_t end = text.find_first_of("/?#", hostEnd);
    return text.substr(hostEnd, end == std::string_view::npos ? end : end - hostEnd);
  }
};

std::optional<ProxyFinding> noPort(const ProxyVariable& subject) {
  // Shares the unusable-port status with badPort(), and the split tells them apart: no port
  // written is reported here, a port written but unusable there. One value never gets both
  // findings.
  if (!subject.portUnusable() || subject.parts.portStatus != URLView::Port::None) {
    return std::nullopt;
  }
  return subject.about("it names no port and its scheme gives none, so " + subject.outcome(),
                       "Add the port, as in http://proxy.example:3128", defaultPorts());
}

std::optional<ProxyFinding> badPort(const ProxyVariable& subject) {
  if (!subject.portUnusable() || subject.parts.portStatus == URLView::Port::None) {
    return std::nullopt;
  }
  return subject.about("its port is not a number from 0 to 65535, so " + subject.outcome(),
                       "Write the port as a number, as in http://proxy.example:3128");
}

std::optional<ProxyFinding> textAfterPort(const ProxyVariable& subject) {
  // A value with a comma is left to comma(), which otherwise would be joined by a second finding
  // about the same text.
  if (!subject.used() || subject.parts.portStatus != URLView::Port::Given ||
      subject.value.find(',') != std::string::npos) {
    return std::nullopt;
  }
  std::string_view port = subject.afterHost();
  if (port.empty() || port.front() != ':') return std::nullopt;
  port.remove_prefix(1);
  while (!port.empty() && isBlank(port.front())) port.remove_prefix(1);
  if (!port.empty() && (port.front() == '+' || port.front() == '-')) port.remove_prefix(1);
  while (!port.empty() && ascii::isDigit(port.front())) port.remove_prefix(1);
  if (port.empty() || allOf(port, isBlank)) return std::nullopt;
  // The text may lie in a password's stretch ("http://user:2024secret/x@proxy"): it is shown
  // as a slice of the whole value, masked alike.
  const auto start = static_cast<std::size_t>(port.data() - subject.value.data());
  return subject.about("the text after the port's digits, " +
                           maskPassword(subject.value, start, start + port.size()) +
                           ", is ignored, so " + subject.outcome(),
                       "Remove it");
}

std::optional<ProxyFinding> otherScheme(const ProxyVariable& subject) {
  const std::string_view scheme = subject.parts.scheme;
  // No scheme and "http" both mean a plain HTTP proxy, which is how it is spoken to, so neither
  // needs a word.
  if (!subject.used() || scheme.empty() || scheme == "http") return std::nullopt;
  const std::string proxy = proxyAddress(subject.reading.value.proxies.front());
  if (scheme == "https") {
    return subject.about(
        "the proxy " + proxy +
            " is spoken to in plain HTTP, without TLS, so requests and "
            "credentials cross the network in the clear",
        "Write http:// for a proxy that speaks plain HTTP, and use another "
        "client for one that needs TLS",
        said(&readings::ToolRules::tlsToHttpsProxy, "speak TLS to an https:// proxy"));
  }
  // Compares the first five letters, which takes in variants such as socks4, socks5 and socks5h. A
  // shorter scheme merely compares unequal.
  if (scheme.substr(0, 5) == "socks") {
    return subject.about(
        "the SOCKS proxy " + proxy + " is spoken to in HTTP, which it does not understand",
        "Point the variable at an HTTP proxy",
        said(&readings::ToolRules::socksProxy, "speak SOCKS to it"));
  }
  return subject.about("the scheme only supplies a default port, and " + proxy +
                           " is spoken to as a plain HTTP proxy",
                       "Write http:// if that is what it is");
}

std::optional<ProxyFinding> rawUserCharacter(const ProxyVariable& subject) {
  const std::string& value = subject.value;
  const std::size_t separator = value.find("://");
  // Steps over "://", whose slashes would otherwise be taken for raw characters; a value without a
  // scheme is searched from its beginning.
  const std::size_t start = separator == std::string::npos ? 0 : separator + 3;
  const std::size_t lastAt = value.rfind('@');
  // Without an '@', or with nothing after the last one, there is no user part standing before a
  // host.
  if (lastAt == std::string::npos || lastAt < start || lastAt + 1 == value.size()) {
    return std::nullopt;
  }
  const std::size_t raw = value.find_first_of("@/?#", start);
  if (raw >= lastAt) return std::nullopt;
  static constexpr std::pair<char, const char*> kEncodings[] = {
      {'@', "%40"}, {'/', "%2F"}, {'?', "%3F"}, {'#', "%23"}};
  // Always finds a pair, because value[raw] is one of the four characters searched for; keep
  // kEncodings and that search set alike, as the result is dereferenced unchecked.
  const auto encoding = std::find_if(std::begin(kEncodings), std::end(kEncodings),
                                     [&](const auto& pair) { return pair.first == value[raw]; });
  // The refused case gets its own wording because there the raw character would have moved the
  // host into the password, rather than just ending a part early.
  const bool refused = subject.reading.value.status == ProxyValue::Status::HostFromPassword;
  return subject.about(std::string("its user part holds a raw '") + value[raw] +
                           (refused ? "', so its host would be read from inside the password "
                                      "and the value is refused: "
                                    : "', which ends the user part or the host early, so ") +
                           subject.outcome(),
                       std::string("Write '") + value[raw] + "' as " + encoding->second +
                           " in a user name or password");
}

std::optional<ProxyFinding> blanksAtEnds(const ProxyVariable& subject) {
  const std::string& value = subject.value;
  // front() and back() need a non-empty value, which checkEnvironment() ensures by skipping empty
  // ones. With a blank at both ends the message names the start.
  if (!isBlank(value.front()) && !isBlank(value.back())) return std::nullopt;
  return subject.about(std::string("it ") + (isBlank(value.front()) ? "starts" : "ends") +
                           " with a blank, and a value is not trimmed, so " + subject.outcome(),
                       "Remove the blank");
}

std::optional<ProxyFinding> comma(const ProxyVariable& subject) {
  if (subject.value.find(',') == std::string::npos) return std::nullopt;
  return subject.about("a proxy variable holds one URL, not a list, so " + subject.outcome(),
                       "Keep one proxy in it");
}

const Check<ProxyVariable> kProxyChecks[] = {
    {"proxy-no-port", noPort},
    {"proxy-bad-port", badPort},
    {"proxy-trailing-text", textAfterPort},
    {"proxy-scheme", otherScheme},
    {"proxy-raw-character", rawUserCharacter},
    {"proxy-blank", blanksAtEnds},
    {"proxy-comma", comma},
};

// ---- Variable names -------------------------------------------------------------------------

// A variable read with its upper-case fall-back: what both names hold, whichever was read.
struct VariablePair {
  // In both lookups a missing value means unset and an empty string means set but empty; the
  // checks below depend on that difference.
  VariableLookup lower;
  VariableLookup upper;
  bool underCgi;
  std::string switchedOff;  // what an empty value switches off

  // Under CGI only HTTP_PROXY is in doubt, as a request header named Proxy arrives under that
  // name; HTTPS_PROXY and the others do not collide.
  bool upperDistrusted() const { return underCgi && upper.name == "HTTP_PROXY"; }
  bool upperSet() const { return upper.value && !upper.value->empty(); }
};

VariablePair pairOf(const std::vector<VariableLookup>& lookups, bool underCgi,
                    std::string switchedOff, const VariableSource* source) {
  // The name as written is always the first lookup; the upper-case one is looked up here, where
  // the reading looked (the caller's lookup, or the process environment), when the reading
  // stopped before it.
  VariablePair pair{lookups.front(), {}, underCgi, std::move(switchedOff)};
  pair.upper.name = upperCaseName(pair.lower.name);
  pair.upper.value = findEnvironmentVariable(pair.upper.name, source);
  return pair;
}

// Reports a lower-case name that is set but empty and so hides a filled upper-case one. A
// distrusted HTTP_PROXY is passed over, since unsetting the lower-case name would not bring it
// into use.
std::optional<ProxyFinding> emptyLowerCase(const VariablePair& pair) {
  if (!pair.lower.value || !pair.lower.value->empty() || !pair.upperSet() ||
      pair.upperDistrusted()) {
    return std::nullopt;
  }
  return said(pair.lower.name, "",
              "it is set but empty, which switches " + pair.switchedOff + " off although " +
                  pair.upper.name + " is set",
              "Unset " + pair.lower.name + " to use " + pair.upper.name,
              said(pair.upper.name == "HTTP_PROXY" ? &readings::ToolRules::upperHttpWhenLowerEmpty
                                                   : &readings::ToolRules::upperWhenLowerEmpty,
                   "fall back to " + pair.upper.name));
}

std::optional<ProxyFinding> bothCasesDiffer(const VariablePair& pair) {
  // The raw values are compared and masked only for display, so two values that differ in the
  // password alone are still reported.
  if (!pair.lower.value || pair.lower.value->empty() || !pair.upperSet() ||
      *pair.lower.value == *pair.upper.value) {
    return std::nullopt;
  }
  return said(
      pair.upper.name, maskPassword(*pair.upper.value),
      "it is not read, because " + pair.lower.name + " is set too, with another value, and wins",
      "Unset one of them, or give both the same value");
}

std::optional<ProxyFinding> distrustedUnderCgi(const VariablePair& pair) {
  // Applies only when the lower-case name is unset. If it is set, even to nothing, it decides by
  // itself and the distrust changes nothing.
  if (pair.lower.value || !pair.upperSet() || !pair.upperDistrusted()) return std::nullopt;
  return said(pair.upper.name, maskPassword(*pair.upper.value),
              "it is not read while REQUEST_METHOD is set, because a CGI server puts a "
              "request's Proxy header into it",
              "Set http_proxy instead");
}

// At most one of these speaks for a pair: they need the lower-case variable to be set but empty,
// set with a value, and unset, in that order.
const Check<VariablePair> kVariableChecks[] = {
    {"variable-empty-lower", emptyLowerCase},
    {"variable-both-differ", bothCasesDiffer},
    {"variable-cgi", distrustedUnderCgi},
};

// Lower-case forms only, because mixedCase() lowers a name before searching here.
constexpr std::string_view kReadNames[] = {"http_proxy", "https_proxy", "ftp_proxy", "no_proxy"};

// A variable set in the process, by name.
struct SetVariable {
  std::string name;
  std::string value;
};

std::optional<ProxyFinding> allProxy(const SetVariable& variable) {
  // Matches the name in any mix of cases. A variable set to nothing is reported as well.
  if (ascii::lowerCase(variable.name) != "all_proxy") return std::nullopt;
  return said(variable.name, maskPassword(variable.value), "it is not read by this library",
              "Set http_proxy and https_proxy instead",
              said(&readings::ToolRules::allProxy, "take it as the proxy of every scheme"));
}

std::optional<ProxyFinding> mixedCase(const SetVariable& variable) {
  const std::string lower = ascii::lowerCase(variable.name);
  // "Http_Proxy" is neither "http_proxy" nor "HTTP_PROXY" but lowers to a listed name, so it is
  // reported. Both usual spellings pass, and so does any name that is not in the list.
  if (variable.name == lower || variable.name == ascii::upperCase(lower) ||
      std::find(std::begin(kReadNames), std::end(kReadNames), lower) == std::end(kReadNames)) {
    return std::nullopt;
  }
  return said(variable.name, maskPassword(variable.value),
              "it is not read: only " + lower + " and " + ascii::upperCase(lower) + " are",
              "Rename it " + lower,
              said(&readings::ToolRules::anyCaseName, "accept the name in any case"));
}

const Check<SetVariable> kNameChecks[] = {
    {"variable-all-proxy", allProxy},
    {"variable-mixed-case", mixedCase},
};

// ---- Override -------------------------------------------------------------------------------

std::optional<ProxyFinding> incompleteOverride(const OverrideReading& reading) {
  // A host without a usable port. An empty portText means that nothing was given; otherwise the
  // text did not parse as a port, and the message says so.
  if (!reading.host.empty() && !reading.port) {
    return said("QX_PROXY_PORT", reading.portText,
                reading.portText.empty()
                    ? "it is unset or empty while QX_PROXY_HOST is set, so there is no override "
                      "proxy"
                    : "QX_PROXY_HOST is set but this is not a port number from 0 to 65535, so "
                      "there is no override proxy",
                "Set QX_PROXY_PORT to the proxy's port");
  }
  // The reverse case tests the port's text, not its number, so even an unusable port shows that an
  // override was intended. With both empty there is nothing to report.
  if (reading.host.empty() && !reading.portText.empty()) {
    return said("QX_PROXY_HOST", "",
                "it is empty while QX_PROXY_PORT is set, so there is no override proxy",
                "Set QX_PROXY_HOST to the proxy's host");
  }
  return std::nullopt;
}

std::optional<ProxyFinding> passwordWithoutUser(const OverrideReading& reading) {
  if (reading.password.empty() || !reading.username.empty()) return std::nullopt;
  // The value is a fixed mask, so the password reaches neither the finding nor its message.
  return said("QX_PROXY_PASSWORD", "***",
              "it is ignored, because QX_PROXY_USERNAME is empty and credentials need a user "
              "name",
              "Set QX_PROXY_USERNAME as well");
}

const Check<OverrideReading> kOverrideChecks[] = {
    {"override-incomplete", incompleteOverride},
    {"override-password-alone", passwordWithoutUser},
};

// The variables set, by name: all of the process environment, or, through a lookup, which cannot
// list its names, those of them whose names a finding is about.
std::vector<SetVariable> setVariables(const VariableSource* source) {
  std::vector<SetVariable> variables;
  if (source == nullptr) {
    for (auto& [name, value] : environmentEntries()) {
      variables.push_back({std::move(name), std::move(value)});
    }
    return variables;
  }
  // The two usual spellings are asked for by name, so mixedCase() has nothing to report through a
  // lookup.
  for (const char* name : {"all_proxy", "ALL_PROXY"}) {
    if (std::optional<std::string> value = (*source)(name)) variables.push_back({name, *value});
  }
  return variables;
}

}  // namespace

std::vector<ProxyFinding> checkEnvironment(const OverrideReading* override,
                                           const SystemConfiguration* system,
                                           const VariableSource* source) {
  std::vector<ProxyFinding> findings;
  if (override) runChecks(kOverrideChecks, *override, findings);
  // Ends the run for the names checked last as well: they concern the system variables, so an
  // override alone does not bring them in.
  if (!system) return findings;

  for (const ProxyVariableReading& reading : system->schemes) {
    // Runs before the test for an empty value below, because an empty lower-case variable is just
    // what emptyLowerCase() looks for.
    runChecks(kVariableChecks,
              pairOf(reading.lookups, system->underCgi, "the " + reading.scheme + " proxy", source),
              findings);
    const std::string value = valueOf(reading.lookups);
    if (value.empty()) continue;
    // The last lookup is where the reading stopped, so its name is the one to report. `value` is a
    // local that lives as long as `subject`, whose members refer to it.
    const ProxyVariable subject{reading, reading.lookups.back().name, value, splitURL(value)};
    runChecks(kProxyChecks, subject, findings);
  }

  runChecks(kVariableChecks, pairOf(system->bypassLookups, system->underCgi, "bypassing", source),
            findings);
  if (!system->bypassLookups.empty()) {
    const std::string& variable = system->bypassLookups.back().name;
    // Built once for the list and shared by all its entries; its patterns are also what the loop
    // walks, so listSize() counts the same entries.
    const BypassIndex index(system->bypassList);
    const PatternList& entries = index.patterns();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // BypassEntry refers to a std::string, so the pattern is copied into one that lives through
      // this step.
      const std::string entry(entries[i]);
      runChecks(kBypassChecks, BypassEntry{variable, entry, index}, findings);
    }
  }

  for (const SetVariable& variable : setVariables(source)) {
    runChecks(kNameChecks, variable, findings);
  }
  return findings;
}

}  // namespace foundation::httpproxy::diagnostics
