#include "environment/environment.h"

#include <unistd.h>

#include <cstdlib>
#include <locale>
#include <set>
#include <utility>

namespace foundation::httpproxy {

std::optional<std::string> findEnvironmentVariable(const std::string& name,
                                                   const VariableSource* source) {
  if (source != nullptr) return (*source)(name);
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string upperCaseName(std::string name) {
  if (!name.empty()) {
    std::use_facet<std::ctype<char>>(std::locale()).toupper(&name[0], &name[0] + name.size());
  }
  return name;
}

namespace {

// The rule of every lookup: `name` as written and, only when `find` says that it is not set, its
// upper-case form. A variable set to the empty string ends the lookup: that is how a user switches
// a proxy off for one program while the upper-case variable stays set for the rest of the session.
template <typename Find>
void lookUp(std::string name, Find find) {
  if (find(name)) return;
  find(upperCaseName(std::move(name)));
}

}  // namespace

std::vector<VariableLookup> traceEnvironmentVariable(std::string name,
                                                     const VariableSource* source) {
  std::vector<VariableLookup> lookups;
  lookups.reserve(2);
  lookUp(std::move(name), [&](const std::string& tried) {
    std::optional<std::string> value = findEnvironmentVariable(tried, source);
    const bool set = value.has_value();
    lookups.push_back({tried, std::move(value)});
    return set;
  });
  return lookups;
}

std::string_view environmentValueInPlace(std::string name) {
  const char* value = nullptr;
  lookUp(std::move(name), [&value](const std::string& tried) {
    value = std::getenv(tried.c_str());
    return value != nullptr;
  });
  return value == nullptr ? std::string_view() : std::string_view(value);
}

std::vector<std::pair<std::string, std::string>> environmentEntries() {
  std::vector<std::pair<std::string, std::string>> entries;
  std::set<std::string_view> seen;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    if (!seen.insert(text.substr(0, equals)).second) continue;  // the first one counts
    entries.emplace_back(text.substr(0, equals), text.substr(equals + 1));
  }
  return entries;
}

std::string valueOf(const std::vector<VariableLookup>& lookups) {
  return lookups.empty() ? std::string() : lookups.back().value.value_or(std::string());
}

std::string getEnvironmentVariable(std::string name) {
  return valueOf(traceEnvironmentVariable(std::move(name)));
}

}  // namespace foundation::httpproxy
