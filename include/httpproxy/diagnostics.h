// Why a request goes through a proxy, or not: the checks of `httpproxy --check` and the
// explanations of `httpproxy --explain`, as values that a program can log.
//
//   using namespace foundation::httpproxy;
//   const ProxyEnvironment environment;                      // reads the environment once
//   for (const ProxyFinding& finding : environment.findings()) log_warning(finding.message);
//   const auto selector = environment.systemSelector();      // selects from that same reading
//   log_debug(environment.explain("https://example.com/").summary);
//
// Every text these calls return shows passwords as "***", by the rule of maskPassword(), and
// writes the values it quotes with '"', '\' and ASCII control bytes escaped ("\t", "\x1b"), so
// that each text is one line; other bytes are left as they are, for the program to show as it
// shows any text.
#ifndef HTTPPROXY_DIAGNOSTICS_H
#define HTTPPROXY_DIAGNOSTICS_H

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "httpproxy/export.h"
#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"

namespace foundation::httpproxy {

// What one reading answers for a URL: the reading's name, as proxyReadingName() writes it, and
// its answer.
struct ReadingAnswer {
  std::string reading;
  ProxyList answer;
};

// One setting that is probably not what its writer meant, often because curl, Go or Python read
// it differently.
struct ProxyFinding {
  std::string code;      // stable, such as "bypass-range"; docs/readings.md lists every code
  std::string variable;  // the variable concerned
  std::string value;     // its value, or the bypass entry concerned; passwords read "***"
  std::string message;   // one sentence: what this library makes of it, and what to write instead
  std::string others;    // what curl, Go or Python make of it; empty where that is no help
  // Where the readings answer differently for the setting: a URL it concerns (one of its
  // scheme, or a host a no_proxy entry is written to match), and what each reading answers for
  // it, the library's first. Both empty where the readings agree or no URL is concerned.
  std::string concernedUrl;
  std::vector<ReadingAnswer> readingAnswers;
};

// Why the system selector answers a URL as it does.
struct ProxyExplanation {
  enum class Reason {
    Bypassed,             // a bypass pattern matches the host: DIRECT alone
    UnreadablePort,       // the URL's port is not a number, or too large: DIRECT alone
    Proxied,              // the scheme's proxy, then DIRECT
    NoVariableForScheme,  // only "http", "https" and "ftp" have a proxy variable: DIRECT
    Unset,                // the scheme's variable is not set: DIRECT
    Empty,                // it is set but empty: DIRECT
    UnusablePort,         // its value names no usable port: DIRECT
    Refused,              // its host would be read from inside its password: DIRECT (nothing in
                          // the opt-in readings, whose tools do not fall back)
    NotReadUnderCgi,      // only HTTP_PROXY is set, and it is not read under CGI: DIRECT
    // The opt-in readings only:
    NothingProposed,   // the tool would use a proxy this library cannot speak to, or refuse
                       // the request: an empty answer
    NotProxiedByRule,  // a proxy is set, and the tool's own rules go direct: DIRECT
  };
  ProxyList answer;  // exactly what the system selector's select() answers
  Reason reason = Reason::NoVariableForScheme;
  std::string scheme;  // the URL's scheme as the decision read it
  std::string host;    // its host; "***" when it was read from the URL's user information
  int port = -1;       // the explicit port, else the scheme's default, else -1
  std::optional<std::string> bypassPattern;  // the first pattern, in list order, that matches
  std::string variable;  // the proxy variable that gave the proxy, or was read last for the scheme
  std::vector<std::string> lines;  // what `httpproxy --explain` prints under the answer
  std::string summary;             // one line for a log: the URL, the answer and why
};

// The name of `reason` as a log or a configuration writes it, in lower case with dashes:
// "bypassed", "unreadable-port", "proxied", "no-variable-for-scheme", "unset", "empty",
// "unusable-port", "refused", "not-read-under-cgi", "nothing-proposed", "not-proxied-by-rule".
// Empty for a value outside the enum.
[[nodiscard]] HTTPPROXY_API std::string_view proxyExplanationReasonName(
    ProxyExplanation::Reason reason) noexcept;
// The reason that proxyExplanationReasonName() calls `name`. Throws std::invalid_argument, whose
// message names every reason, for any other name.
[[nodiscard]] HTTPPROXY_API ProxyExplanation::Reason proxyExplanationReasonNamed(
    std::string_view name);

// The system selector's configuration and the override variables, read once, with everything
// that can be said about them. Copies share the reading; any number of threads may use one.
class HTTPPROXY_API ProxyEnvironment {
 public:
  // Reads what systemProxySelector() reads, now: "http_proxy", "https_proxy", "ftp_proxy" and
  // "no_proxy" with their upper-case fall-backs and the CGI guard. Throws only std::bad_alloc and
  // std::length_error. Must not run while another thread changes the environment.
  ProxyEnvironment();
  // Also reads the override variables through `overrideLookup`, as
  // environmentVariableOverrideProxySelector() reads them (each of the four once, in order);
  // without the system variables when `withSystem` is false. Throws std::bad_function_call for
  // an empty `overrideLookup`, and lets through what it throws for any name but the port.
  explicit ProxyEnvironment(const EnvironmentLookup& overrideLookup, bool withSystem = true);
  // What the constructor above reads, said by name rather than by a boolean.
  enum class Variables { OverrideOnly, OverrideAndSystem };
  // The constructor above, with `withSystem` as `variables` names it: Variables::OverrideOnly is
  // withSystem false. Inline, so that it adds no symbol.
  ProxyEnvironment(const EnvironmentLookup& overrideLookup, Variables variables)
      : ProxyEnvironment(overrideLookup, variables == Variables::OverrideAndSystem) {}
  // Reads what systemProxySelector(options) reads, now, as it reads it: through `options.lookup`
  // when it is given, in `options.reading`. In the library's reading this is ProxyEnvironment()
  // with that lookup. In an opt-in reading, lookups() names the reading and each variable it
  // looked up, in its order (in the process environment, Python's reads every variable and
  // names those it took); explain(url) is explainSystemProxy(url, options); systemSelector()
  // answers in the reading; findings() are the reading's own: "bypass-unmatched" for a no_proxy
  // entry that sends no host it is written for direct in that reading, "proxy-nothing-proposed"
  // for a proxy variable for whose scheme it proposes nothing (docs/readings.md). With a lookup,
  // the lookup is the only source: nothing, findings() included, reads the process environment. No
  // override is read. Throws what systemProxySelector(options) throws.
  explicit ProxyEnvironment(const SystemProxyOptions& options);
  // Both: the override variables through `overrideLookup`, as the constructor above with it reads
  // them, and the system's variables as `options` names them, in its reading. This diagnoses the
  // composite of the override and the system selector in any reading; lookups() gives the
  // override's lines, then the reading's. Throws what either of those constructors throws.
  ProxyEnvironment(const EnvironmentLookup& overrideLookup, const SystemProxyOptions& options);
  ProxyEnvironment(const ProxyEnvironment&);
  ProxyEnvironment(ProxyEnvironment&&) noexcept;
  ProxyEnvironment& operator=(const ProxyEnvironment&);
  ProxyEnvironment& operator=(ProxyEnvironment&&) noexcept;
  ~ProxyEnvironment();

  // Every finding, in reading order: the override variables, each scheme's proxy variable, the
  // bypass list, then variable names that the library never reads (with the system variables
  // only). Empty when the settings mean what they say.
  [[nodiscard]] std::vector<ProxyFinding> findings() const;
  // What was read, one line a step, as `httpproxy --explain` prints it first: each variable
  // looked up with its value, which one was used, and why the others were not.
  [[nodiscard]] std::vector<std::string> lookups() const;
  // The system selector's answer for `url` and why, found on the road that its select() takes.
  // Without the system variables, an empty answer and no lines.
  [[nodiscard]] ProxyExplanation explain(const std::string& url) const;
  // The system selector built from this reading, as systemProxySelector() builds it; null
  // without the system variables.
  [[nodiscard]] std::shared_ptr<ProxySelector> systemSelector() const;
  // The override selector built from this reading; null when the override was not read.
  [[nodiscard]] std::shared_ptr<ProxySelector> overrideSelector() const;

 private:
  struct State;
  std::shared_ptr<const State> state;
};

// ProxyEnvironment().findings(): what `httpproxy --check --no-override` reports.
[[nodiscard]] HTTPPROXY_API std::vector<ProxyFinding> checkProxyEnvironment();
// ProxyEnvironment(overrideLookup).findings(): the override variables checked too.
[[nodiscard]] HTTPPROXY_API std::vector<ProxyFinding> checkProxyEnvironment(
    const EnvironmentLookup& overrideLookup);

// ProxyEnvironment().explain(url): what a system selector built now answers for `url`, and why.
[[nodiscard]] HTTPPROXY_API ProxyExplanation explainSystemProxy(const std::string& url);

// What systemProxySelector(options) built now answers for `url`, and why, in the reading and from
// the variables that `options` names. In the opt-in readings it is the decision of the very
// selector that select() answers with, formatted: `bypassPattern` is the no_proxy entry that
// matched, as the list writes it, `host` and `port` are the URL's as the tool compares them
// (user information it holds as "***"), and `variable` is, as in the library's reading, the proxy
// variable taken for the scheme (the one that gave the proxy, or else the last one read; empty
// where the tool reads none, as Go for ftp). It costs one selector built and one decision.
// Throws what systemProxySelector(options) throws.
[[nodiscard]] HTTPPROXY_API ProxyExplanation explainSystemProxy(const std::string& url,
                                                                const SystemProxyOptions& options);

// `text` with its password stretch replaced by "***": from just after the first ':' (after a
// leading "scheme://") to the last '@'. Text without a '@', without a ':' before it, or with
// nothing between the two comes back unchanged. The stretch is found without parsing, so a
// password holding '/', '?', '#', '@' or "://" is hidden whole; where a leading "scheme://" is
// followed by a '/', '?' or '#' but no ':' before the last '@' ("user://////@proxy:3128"), the
// stretch starts at the scheme's ':', since the text may as well be a user name, ':' and a
// password starting with "//". Every value that the library and
// the command echo follows this rule; use it to log proxy settings of your own.
[[nodiscard]] HTTPPROXY_API std::string maskPassword(std::string_view text);

// A request URL with its user information, up to the authority's last '@', as "***":
// "http://alice:pw@host/a@b" reads "http://***@host/a@b". An '@' or ':' in the path or query
// stays as written.
[[nodiscard]] HTTPPROXY_API std::string maskUserInfo(std::string_view url);

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_DIAGNOSTICS_H
