// Explanations of the opt-in readings, which answer as another tool does.
#ifndef HTTPPROXY_SRC_DIAGNOSTICS_READING_EXPLANATION_H
#define HTTPPROXY_SRC_DIAGNOSTICS_READING_EXPLANATION_H

#include <string>
#include <vector>

#include "environment/environment.h"
#include "httpproxy/diagnostics.h"
#include "httpproxy/proxy_selector.h"
#include "readings/reading_decision.h"
#include "readings/version.h"

namespace foundation::httpproxy::diagnostics {

// The answer of `selector`, the reading `options` names (not ProxyReading::Library), for `url`,
// and why: its decision, formatted. The variables' values it quotes are those of `lookups`, what
// the selector looked up, or else read as `options` reads them. `version` is the tool's version
// that `options` names (knownVersion()), found once by the caller rather than on every call.
ProxyExplanation explainReading(const std::string& url, const SystemProxyOptions& options,
                                readings::ToolVersion version,
                                const readings::ReadingSelector& selector,
                                const std::vector<VariableLookup>& lookups);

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
