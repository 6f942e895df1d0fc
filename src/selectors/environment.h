// The library's only access to the process environment.
#ifndef HTTPPROXY_SRC_SELECTORS_ENVIRONMENT_H
#define HTTPPROXY_SRC_SELECTORS_ENVIRONMENT_H

#include <optional>
#include <string>

namespace foundation::httpproxy {

// The value of the variable with exactly this name, or nullopt when it is not set.
std::optional<std::string> findEnvironmentVariable(const std::string& name);

// The value of `name`, or, only when that is not set at all, of `name` upper-cased with the
// process-wide locale; "" when neither is set. Values come back verbatim.
std::string getEnvironmentVariable(std::string name);

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_SELECTORS_ENVIRONMENT_H
