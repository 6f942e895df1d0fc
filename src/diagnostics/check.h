// The checks behind ProxyEnvironment::findings() and `httpproxy --check`: settings that the
// library reads differently from what their writer probably meant.
#ifndef HTTPPROXY_SRC_DIAGNOSTICS_CHECK_H
#define HTTPPROXY_SRC_DIAGNOSTICS_CHECK_H

#include <vector>

#include "environment/environment.h"
#include "httpproxy/diagnostics.h"
#include "selectors/environment_variable_proxy_selector.h"
#include "selectors/system_configuration.h"

namespace foundation::httpproxy::diagnostics {

// Every finding about the override and the system variables read earlier, in reading order: the
// override variables, each scheme's proxy variable, the bypass list, then names that the library
// never reads. `source` is where they were read (null: the process environment), for the names a
// finding looks up besides; a null reading is not checked.
std::vector<ProxyFinding> checkEnvironment(const OverrideReading* override,
                                           const SystemConfiguration* system,
                                           const VariableSource* source);

}  // namespace foundation::httpproxy::diagnostics

#endif  // HTTPPROXY_SRC_DIAGNOSTICS_CHECK_H
