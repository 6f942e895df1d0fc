// What is doubtful in the environment for an opt-in reading, found by asking the reading itself.
#ifndef HTTPPROXY_SRC_DIAGNOSTICS_READING_FINDINGS_H
#define HTTPPROXY_SRC_DIAGNOSTICS_READING_FINDINGS_H

#include <vector>

#include "environment/environment.h"
#include "httpproxy/diagnostics.h"

namespace foundation::httpproxy::diagnostics {

// The findings of the reading `options` names, for its variables in `source` (null: the process
// environment):
// - "bypass-unmatched": a no_proxy entry (each item between commas, and each word of an item
//   holding blanks) that does not send the host it is written for direct, in the list as the
//   reading reads it: 10.0.0.0/8 for python, *.example.com for curl, the second word of
//   "a.test b.test" for curl 8.9 and later;
// - "proxy-nothing-proposed": the proxy variable that the reading takes for a scheme, when the
//   reading proposes nothing for that scheme's URLs: a proxy it cannot speak to, or a value the
//   tool refuses.
// The answers come from the reading's own selector, so they are what its select() does.
std::vector<ProxyFinding> readingFindings(const SystemProxyOptions& options,
                                          const VariableSource* source);

}  // namespace foundation::httpproxy::diagnostics

#endif  // HTTPPROXY_SRC_DIAGNOSTICS_READING_FINDINGS_H
