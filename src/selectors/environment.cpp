#include "selectors/environment.h"

#include <cstdlib>
#include <locale>

namespace foundation::httpproxy {

std::optional<std::string> findEnvironmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string getEnvironmentVariable(std::string name) {
  // A variable set to the empty string ends the lookup: that is how a user switches a proxy off
  // for one program while the upper-case variable stays set for the rest of the session.
  if (auto value = findEnvironmentVariable(name)) return *std::move(value);
  if (!name.empty()) {
    std::use_facet<std::ctype<char>>(std::locale()).toupper(&name[0], &name[0] + name.size());
  }
  return findEnvironmentVariable(name).value_or(std::string());
}

}  // namespace foundation::httpproxy
