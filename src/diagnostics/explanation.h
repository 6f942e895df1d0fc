// The sentences behind ProxyEnvironment::lookups() and explain(), and `httpproxy --explain`.
#ifndef HTTPPROXY_SRC_DIAGNOSTICS_EXPLANATION_H
#define HTTPPROXY_SRC_DIAGNOSTICS_EXPLANATION_H

#include <string>
#include <vector>

#include "httpproxy/diagnostics.h"
#include "selectors/common_proxy_selector.h"
#include "selectors/environment_variable_proxy_selector.h"
#include "selectors/system_configuration.h"

namespace foundation::httpproxy::diagnostics {

// What was read, one line a step: the override when `override` is not null, then the system
// variables when `system` is not null.
std::vector<std::string> describeReadings(const OverrideReading* override,
                                          const SystemConfiguration* system);

// The answer of `selector`, built from `system`, for `url`, with why: the decision is the one
// that select() takes, formatted.
ProxyExplanation explainAnswer(const CommonProxySelector& selector,
                               const SystemConfiguration& system, const std::string& url);

}  // namespace foundation::httpproxy::diagnostics

#endif  // HTTPPROXY_SRC_DIAGNOSTICS_EXPLANATION_H
