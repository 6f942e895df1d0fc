// The plain reference that the bypass index is held to: the patterns tried in list order, each by
// the library's own single rule.
#ifndef HTTPPROXY_TESTS_PATTERNS_BYPASS_REFERENCE_H
#define HTTPPROXY_TESTS_PATTERNS_BYPASS_REFERENCE_H

#include <string>
#include <string_view>
#include <vector>

#include "selectors/bypass_list.h"

namespace foundation::httpproxy {

// The first of `patterns` that matches `host`, or null when none does.
inline const std::string* findBypassPattern(const std::vector<std::string>& patterns,
                                            std::string_view host) {
  for (const std::string& pattern : patterns) {
    if (matchesBypassList({pattern}, host)) return &pattern;
  }
  return nullptr;
}

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_TESTS_PATTERNS_BYPASS_REFERENCE_H
