// Proxy auto-config: a selector that answers what a PAC script's FindProxyForURL(url, host)
// returns, evaluated in a sandboxed helper process, never in the caller's.
//
//   using namespace foundation::httpproxy;
//   auto pac = pacProxySelector(scriptText);                 // starts the helper, compiles
//   ProxyList answer = pac->select("http://intranet.example/a");  // PROXY p:3128; DIRECT, say
//
// The optional library httpproxy::pac (libhttpproxy-pac.so.1); the core library neither needs
// nor knows it. Unlike the rest of httpproxy it starts processes: a small pool of helpers per
// selector, the first started when the selector is built, all ended with it. A helper can read and
// write its socket to this process and allocate memory, nothing else (no file, no socket, no
// exec); each evaluation has a deadline, which starts when select() or evaluate() is called and
// covers waiting for a helper, the script and its name look-ups; a helper that overruns it is
// killed and replaced. It fails closed: an error, a time-out, or an answer with nothing usable
// left gives an empty answer, never a silent DIRECT, unless PacOptions::directOnFailure asks for
// it; an entry of the answer that cannot be used (SOCKS, HTTPS, malformed) ends the answer, so
// that what the script meant only as its fallback is never taken in its place. The script sees a
// URL built from its parse, without user information and fragment, and an https or wss URL only
// as "scheme://host[:port]/", so that no path, query or token reaches it; a URL that is not
// "scheme://host..." is not shown to it at all.
//
// Any number of threads may call select() on one selector: each evaluation has a helper of its
// own, the pool growing up to PacExtraOptions::maxHelpers, so that a slow script in one thread
// makes no other wait past its deadline. After fork(), a child's first select() starts a helper of
// its own; the parent's are never spoken to from the child.
#ifndef HTTPPROXY_PAC_H
#define HTTPPROXY_PAC_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "httpproxy/export.h"
#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"

namespace foundation::httpproxy {

// How a PAC selector evaluates its script.
struct PacOptions {
  // The wall-clock time of one evaluation, from the call of select() or evaluate(): waiting for a
  // helper, the script and its name look-ups included.
  std::chrono::milliseconds timeout{1000};
  // On a failure, answer Proxy::NO_PROXY alone instead of nothing.
  bool directOnFailure = false;
  // With false, dnsResolve() answers null and isResolvable() false, and nothing is looked up.
  bool nameLookups = true;
  // The addresses of a name, as text, any family; empty: the system's resolver (getaddrinfo).
  // Called on a thread of the selector's, at most maxLookups times per evaluation, each answer
  // kept a minute; an evaluation waits for it within its deadline, and fails when it throws or
  // does not answer in time. The selector's destructor waits for calls still running.
  std::function<std::vector<std::string>(const std::string& name)> resolver;
  // The look-ups one evaluation may make; one more fails it.
  std::size_t maxLookups = 32;
  // What myIpAddress() answers (and myIpAddressEx(), with a ';' list); empty: the source address
  // that the routing table picks, found without sending anything, else "127.0.0.1".
  std::string myIpAddress;
  // The time that weekdayRange(), dateRange() and timeRange() compare with; empty: the system
  // clock. Local time is the process's time zone.
  std::function<std::chrono::system_clock::time_point()> clock;
  // The memory the script may use.
  std::size_t memoryLimit = std::size_t{128} << 20;
  // The helper program; empty: the one installed beside the library (lib/httpproxy/).
  std::string helperPath;
};

// More of how a PAC selector evaluates its script, beside PacOptions, whose layout stays.
struct PacExtraOptions {
  // The most helper processes the selector runs at once (0 is taken as 1): evaluations in more
  // threads than this wait for a helper to be free, within their own deadline.
  std::size_t maxHelpers = 4;
  // The script sees every URL as only "scheme://host[:port]/", as it sees https and wss URLs
  // anyway: no path or query reaches it, nor, through its name look-ups, the resolver.
  bool hideEveryPath = false;
};

// One entry of the script's answer and what became of it.
struct PacEntry {
  std::string text;  // as the script wrote it, trimmed, a password in it as "***"
  bool kept = false;
  // Why it was left out: "SOCKS cannot be spoken here; it ends the answer", "malformed: ...", or
  // for an entry after one that ended the answer, which entry that was.
  std::string why;
};

// One name look-up that the script made (also with PacOptions::nameLookups off, when it got
// nothing).
struct PacLookUp {
  std::string name;
  std::string addresses;  // ';'-separated, "" when the name gave none
};

// How one evaluation went: the answer of select(), and everything it came from. Every text is one
// line, as the texts of httpproxy/diagnostics.h are: ASCII control bytes are written as escapes
// ("\n", "\x1b"), other bytes are left for the program to show as it shows any text; a password
// in an entry reads "***".
struct PacEvaluation {
  ProxyList answer;
  bool failed = false;  // the script gave no usable answer; `failure` says why
  std::string failure;
  std::string url;  // what the script saw; empty when it was not asked (`failure` says why)
  std::string host;
  std::string returned;  // the string the script returned
  std::vector<PacEntry> entries;
  std::vector<PacLookUp> lookUps;
  std::chrono::microseconds duration{0};
};

// A selector that evaluates a PAC script; select(url) is evaluate(url).answer.
class HTTPPROXY_API PacSelector : public ProxySelector {
 public:
  // Evaluates the script for `url` once and says how: the explanation of the answer it gives.
  // Throws only std::bad_alloc.
  [[nodiscard]] virtual PacEvaluation evaluate(const std::string& url) const = 0;
  ~PacSelector() override;

 protected:
  PacSelector() = default;
};

// Starts a helper, compiles `script` (its text; nothing is downloaded) and runs its top level.
// Throws std::invalid_argument when the script is larger than 4 MiB, does not compile, defines no
// FindProxyForURL (or FindProxyForURLEx) function, or its top level throws or does not end in
// time, with the engine's message and line;
// std::runtime_error when the helper cannot be started.
[[nodiscard]] HTTPPROXY_API std::shared_ptr<PacSelector> pacProxySelector(const std::string& script,
                                                                          PacOptions options = {});

// selector.evaluate(url), with the texts that the script passed to alert() during it appended to
// `alerts`, in order: at most 16, each cut at 512 bytes and escaped as PacEvaluation's texts are.
// For a PacSelector not made by pacProxySelector(), evaluate(url), with no alert. (Since 1.3.0:
// PacEvaluation keeps its layout under the SONAME, so the alerts come beside it.)
// Throws only std::bad_alloc.
[[nodiscard]] HTTPPROXY_API PacEvaluation evaluateWithAlerts(const PacSelector& selector,
                                                             const std::string& url,
                                                             std::vector<std::string>& alerts);

// The same, with the options of PacExtraOptions besides.
[[nodiscard]] HTTPPROXY_API std::shared_ptr<PacSelector> pacProxySelector(const std::string& script,
                                                                          PacOptions options,
                                                                          PacExtraOptions extra);

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_PAC_H
