// --check's findings as the command writes them.
#ifndef HTTPPROXY_TOOLS_FINDINGS_TEXT_H
#define HTTPPROXY_TOOLS_FINDINGS_TEXT_H

#include <httpproxy/diagnostics.h>

#include <optional>
#include <string>
#include <vector>

namespace foundation::httpproxy::tool {

// The finding as one line: code, variable, value and message, separated by tabs, each written as
// appendVisibleText() writes it.
void appendFindingLine(std::string& out, const ProxyFinding& finding);

// Where the readings answer differently for the finding's setting, the line that says how:
// "readings", the variable, the URL concerned, and each reading's name and answer, separated by
// " | ". Nothing when the finding holds no reading answers.
void appendReadingsLine(std::string& out, const ProxyFinding& finding);

// The findings as one JSON array of objects {"code", "variable", "value", "message", "others"
// when it applies, "readings" {"url", then each reading's answer} where the readings differ},
// laid out as a dump with indent 2, followed by a line end.
void appendFindingsJson(std::string& out, const std::vector<ProxyFinding>& findings);

}  // namespace foundation::httpproxy::tool

#endif  // HTTPPROXY_TOOLS_FINDINGS_TEXT_H
