// The readings compared for the settings that the findings are about: where the library's
// reading and those of curl, Go and Python answer differently for a URL that a setting concerns.
#ifndef HTTPPROXY_SRC_DIAGNOSTICS_READING_COMPARISON_H
#define HTTPPROXY_SRC_DIAGNOSTICS_READING_COMPARISON_H

#include <optional>
#include <string>
#include <vector>

#include "environment/environment.h"
#include "httpproxy/diagnostics.h"

namespace foundation::httpproxy::diagnostics {

// The URL that `finding` concerns: for a proxy variable, one of its scheme at example.com; for a
// no_proxy entry, one whose host the entry is written to match (a range's first address, the
// name without "*", leading or trailing '.', an IPv6 address in brackets; in lower case for a
// finding about letter case, and a subdomain for one about a plain name). Nullopt for the
// override variables and entries that name no host.
std::optional<std::string> concernedURL(const ProxyFinding& finding);

// Fills each finding's concernedUrl and readingAnswers where the readings of the variables of
// `source` (null: the process environment) answer differently for concernedURL(): every reading
// is built once, whatever the number of findings.
void compareReadings(std::vector<ProxyFinding>& findings, const VariableSource* source);

}  // namespace foundation::httpproxy::diagnostics

#endif  // HTTPPROXY_SRC_DIAGNOSTICS_READING_COMPARISON_H
