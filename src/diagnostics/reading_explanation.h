// Explanations of the opt-in readings, which answer as another tool does.
#ifndef HTTPPROXY_SRC_DIAGNOSTICS_READING_EXPLANATION_H
#define HTTPPROXY_SRC_DIAGNOSTICS_READING_EXPLANATION_H

#include <string>
#include <vector>

#include "environment/environment.h"
#include "httpproxy/diagnostics.h"
#include "httpproxy/proxy_selector.h"

namespace foundation::httpproxy::diagnostics {

// The answer of the reading `options.reading` (not ProxyReading::Library) for `url`, and why.
// Each reading is its tool's rules and nothing else, so the explanation asks the reading itself
// what each setting does: the same reading built again with one variable left out, or with
// no_proxy holding one entry alone. The no_proxy entry it names matches the host by itself; the
// variable it names is the one without which the answer changes.
ProxyExplanation explainReading(const std::string& url, const SystemProxyOptions& options);

// Whether `answer` is Proxy::NO_PROXY alone: a direct connection and nothing else.
inline bool isDirectOnly(const ProxyList& answer) {
  return answer.size() == 1 && answer.front() == Proxy::NO_PROXY;
}

// What the reading `reading` read, as ProxyEnvironment::lookups() gives it: the reading, each
// variable it found set, with its value and in the order it looked, then in one line the names it
// looked up and found unset. A name looked up again is named once.
std::vector<std::string> describeReadingLookups(const SystemProxyOptions& reading,
                                                const std::vector<VariableLookup>& lookups);

}  // namespace foundation::httpproxy::diagnostics

#endif  // HTTPPROXY_SRC_DIAGNOSTICS_READING_EXPLANATION_H
