// The library's only access to the process environment.
#ifndef HTTPPROXY_SRC_ENVIRONMENT_ENVIRONMENT_H
#define HTTPPROXY_SRC_ENVIRONMENT_ENVIRONMENT_H

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace foundation::httpproxy {

// Where the variables come from: the value of the variable with exactly this name, or nullopt when
// it is not set. Null stands for the process environment, read with getenv.
using VariableSource = std::function<std::optional<std::string>(const std::string&)>;

// The value of the variable with exactly this name, or nullopt when it is not set.
std::optional<std::string> findEnvironmentVariable(const std::string& name,
                                                   const VariableSource* source = nullptr);

// `name` upper-cased with the process-wide locale, as this library's fall-back spells it.
std::string upperCaseName(std::string name);

struct VariableLookup {
  std::string name;
  std::optional<std::string> value;  // nullopt when the variable is not set
};

// The lookups that getEnvironmentVariable makes for `name`, in order: the name as written and,
// only when that is not set, its upper-case form. The last one decides.
std::vector<VariableLookup> traceEnvironmentVariable(std::string name,
                                                     const VariableSource* source = nullptr);

// The value of the process environment's variable that traceEnvironmentVariable(name) decides
// on, "" when neither is set, where getenv keeps it: a long list is read without a copy. Valid
// until the environment changes.
std::string_view environmentValueInPlace(std::string name);

// Every variable of the process environment, name and value, in its order: the library's one
// reading of `environ`, for the readings and checks that look at every name. A name given twice
// keeps its first value, as getenv() and the tools (CPython's os.environ among them) take it.
std::vector<std::pair<std::string, std::string>> environmentEntries();

// The value that decided a traced lookup; "" when no variable was set.
std::string valueOf(const std::vector<VariableLookup>& lookups);

// The value of `name`, or, only when that is not set at all, of `name` upper-cased with the
// process-wide locale; "" when neither is set. Values come back verbatim.
std::string getEnvironmentVariable(std::string name);

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_ENVIRONMENT_ENVIRONMENT_H
