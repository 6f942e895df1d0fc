// --check's comparison of the readings: for a finding about one setting, what each reading
// answers for a URL that the setting concerns.
#ifndef HTTPPROXY_TOOLS_READING_DIFFERENCES_H
#define HTTPPROXY_TOOLS_READING_DIFFERENCES_H

#include <httpproxy/diagnostics.h>
#include <httpproxy/proxy_selector.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace foundation::httpproxy::tool {

struct ReadingAnswers {
  std::string url;  // the URL asked
  // Each reading's name ("library", "curl", "go", "python") with its answer as the command
  // prints one ("PROXY host:port; DIRECT", "DIRECT" or "NONE").
  std::vector<std::pair<std::string, std::string>> answers;
};

// The URL that `finding` concerns: for a proxy variable, one of its scheme at example.com; for a
// no_proxy entry, one whose host the entry is written to match (a range's first address, the
// name without "*", leading or trailing '.', an IPv6 address in brackets; in lower case for a
// finding about letter case, and a subdomain for one about a plain name). Nullopt for the
// override variables and entries that name no host.
std::optional<std::string> concernedURL(const ProxyFinding& finding);

// The four readings of the process environment, each selector built once, on the first
// comparison: asking them costs four selects a finding, whatever the number of findings.
class ReadingComparison {
 public:
  // What each reading answers for concernedURL(finding); nullopt when there is no such URL or
  // all readings answer alike.
  std::optional<ReadingAnswers> differences(const ProxyFinding& finding);

 private:
  std::vector<std::pair<std::string, std::shared_ptr<ProxySelector>>> readings;
};

// The comparison as one line: "readings", the variable, the URL, then each reading's name and
// answer, separated by " | "; tabs between the columns, each written as appendVisibleText()
// writes it.
void appendReadingsLine(std::string& out, const ProxyFinding& finding,
                        const ReadingAnswers& readings);

}  // namespace foundation::httpproxy::tool

#endif  // HTTPPROXY_TOOLS_READING_DIFFERENCES_H
