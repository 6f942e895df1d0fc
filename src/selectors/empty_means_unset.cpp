#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "httpproxy/proxy_selector.h"

namespace foundation::httpproxy {

OptionalLookup emptyMeansUnset(EnvironmentLookup lookup) {
  // Refused here rather than on the first look-up, where the factory that asks would be the one
  // to throw, far from the mistake.
  if (!lookup) throw std::bad_function_call();
  return [lookup = std::move(lookup)](const std::string& name) -> std::optional<std::string> {
    std::string value = lookup(name);
    if (value.empty()) return std::nullopt;
    return value;
  };
}

}  // namespace foundation::httpproxy
