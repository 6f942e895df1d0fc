// How curl and Go take a variable: the first of its spellings that is set and not empty.
#ifndef HTTPPROXY_SRC_READINGS_VARIABLES_H
#define HTTPPROXY_SRC_READINGS_VARIABLES_H

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "environment/environment.h"
#include "parsing/ascii.h"

namespace foundation::httpproxy::readings {

// The value of the first of `names` that is set and not empty, or "". Both tools count an empty
// variable as unset: libcurl 7.88 lib/url.c detect_proxy() goes on to the next name when
// curl_getenv() gives an empty string ("if(!prox || !*prox)" in its all_proxy fall-back), and Go's
// golang.org/x/net/http/httpproxy/proxy.go getEnvAny() returns "the first non-empty" value.
// With `taken`, it is set to the name that gave the value, or to the last name read when none did.
template <typename Names>
std::string firstNonEmptyVariable(const Names& names, const VariableSource* source,
                                  std::string* taken = nullptr) {
  for (const std::string& name : names) {
    std::optional<std::string> value = findEnvironmentVariable(name, source);
    if (taken != nullptr) *taken = name;
    if (value && !value->empty()) return std::move(*value);
  }
  return {};
}
inline std::string firstNonEmptyVariable(std::initializer_list<std::string> names,
                                         const VariableSource* source,
                                         std::string* taken = nullptr) {
  return firstNonEmptyVariable<std::initializer_list<std::string>>(names, source, taken);
}

// As firstNonEmptyVariable(), for a list read once while a selector is built: from the process
// environment, where getenv keeps it, so that a long list is read without a copy (valid until the
// environment changes); from `source`, as `held` keeps it.
inline std::string_view firstNonEmptyVariableInPlace(std::initializer_list<std::string> names,
                                                     const VariableSource* source,
                                                     std::string& held,
                                                     std::string* taken = nullptr) {
  if (source != nullptr) {
    held = firstNonEmptyVariable(names, source, taken);
    return held;
  }
  for (const std::string& name : names) {
    const char* value = std::getenv(name.c_str());
    if (taken != nullptr) *taken = name;
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// Each item of a list between commas, as Go's strings.Split and Python's str.split(',') cut it,
// the empty ones included; `visit` is given each as a view into `list`.
template <typename Visit>
void forEachCommaItem(std::string_view list, Visit&& visit) {
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    visit(list.substr(start, comma - start));
    start = comma + 1;
  }
}

// `name` upper-cased in ASCII, whatever the process-wide locale: libcurl's Curl_strntoupper() and
// Python's str.upper() of an ASCII name both leave every other byte alone.
inline std::string asciiUpperName(std::string_view name) { return ascii::upperCase(name); }

}  // namespace foundation::httpproxy::readings

#endif  // HTTPPROXY_SRC_READINGS_VARIABLES_H
