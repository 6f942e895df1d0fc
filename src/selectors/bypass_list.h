// The bypass list: host patterns that always go direct.
#ifndef HTTPPROXY_SRC_SELECTORS_BYPASS_LIST_H
#define HTTPPROXY_SRC_SELECTORS_BYPASS_LIST_H

#include <string>
#include <string_view>
#include <vector>

#include "patterns/pattern_list.h"

namespace foundation::httpproxy {

// The non-empty pieces of `value` between any of the `separators`, each trimmed of white space
// (as the process-wide locale classifies it), in order; letter case and inner blanks are kept.
std::vector<std::string> splitList(const std::string& value, const std::string& separators);

// splitList into one PatternList, which holds the items end to end.
PatternList splitPatterns(std::string_view value, const std::string& separators);

// The separators of a list variable's items.
inline constexpr char kListSeparators[] = ",";

// The plain forms of the bypass list under the names the library was specified with. Only the
// tests and fuzz targets call them, as the reference that BypassIndex is held to; they stay here
// because those names are the library's own, and the selectors use splitPatterns and BypassIndex.

// splitList of the variable `name` (with its upper-case fall-back) at commas. The system
// selector's reading (readSystemConfiguration) takes the same two steps, keeping the lookups
// made for the explanation.
std::vector<std::string> readListVariable(const std::string& name);

// Whether any pattern matches `host`: "*" matches every host; "*suffix" every host ending in
// suffix; ".domain" every host ending in ".domain"; anything else only the identical host. Bytes
// are compared exactly, from the end backwards; nothing is allocated. Empty patterns are skipped.
bool matchesBypassList(const std::vector<std::string>& patterns, std::string_view host);

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_SELECTORS_BYPASS_LIST_H
