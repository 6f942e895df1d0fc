// What a reading's selector decides for a URL, and what it decided from. select() answers with
// decide()'s answer by the same way through the selector, and the explanation of a reading formats
// the rest: nothing is asked again or built again to explain an answer.
#ifndef HTTPPROXY_SRC_READINGS_READING_DECISION_H
#define HTTPPROXY_SRC_READINGS_READING_DECISION_H

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"

namespace foundation::httpproxy::readings {

struct ReadingDecision {
  enum class Reason {
    Proxied,          // the proxy of `variable`, alone
    Bypassed,         // `bypassVariable` sends the host direct: DIRECT alone
    Unset,            // no proxy variable that the tool reads for the scheme is set: DIRECT alone
    DirectByRule,     // a proxy is set, and a rule of the tool's goes direct (`rule`): DIRECT alone
    FromPassword,     // the proxy's host would be read from inside its password: nothing
    NothingProposed,  // the tool refuses, or would speak what the library cannot (`rule`): nothing
  };
  Reason reason = Reason::Unset;
  ProxyList answer;
  // The proxy variable the tool takes for the URL's scheme: the one that gave the proxy, or else
  // the last it read for the scheme; empty where it reads none for it.
  std::string variable;
  std::string bypassVariable;  // the spelling of no_proxy that the tool took, once Bypassed
  // The bypass entry that matched, as the reading holds it and as it would be written alone to
  // the same effect; nullopt where the list matches as a whole ("*").
  std::optional<std::string> entry;
  std::string host;       // the URL's host as the tool compares it
  std::string port;       // its port as the tool compares it; empty where it compares none
  std::string_view rule;  // the tool's rule, for DirectByRule and NothingProposed; static text
};

// Nothing proposed, because of the tool's `rule`, written into `decision` where there is one: the
// answer of every way through a reading that the tool refuses. Kept out of line, as those ways
// are rare.
[[gnu::noinline]] inline ProxyList nothingProposed(ReadingDecision* decision,
                                                   std::string_view rule) {
  if (decision != nullptr) {
    decision->reason = ReadingDecision::Reason::NothingProposed;
    decision->rule = rule;
  }
  return ProxyList();
}

// A reading's selector: select(url) is decide(url).answer, by the same way through it. A reading
// whose way is long compiles select() and decide() in files of their own, select() flattened, so
// that the second instantiation of the way leaves the compiler's inlining of select() as it is,
// small calls such as a list's copy included.
class ReadingSelector : public ProxySelector {
 public:
  [[nodiscard]] virtual ReadingDecision decide(const std::string& url) const = 0;
};

}  // namespace foundation::httpproxy::readings

#endif  // HTTPPROXY_SRC_READINGS_READING_DECISION_H
