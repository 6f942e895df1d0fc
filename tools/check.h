// httpproxy --check: settings in the environment that the library reads differently from what
// their writer probably meant, often because curl, Go or Python read them differently.
#ifndef HTTPPROXY_TOOLS_CHECK_H
#define HTTPPROXY_TOOLS_CHECK_H

#include <string>
#include <string_view>
#include <vector>

#include "report.h"

namespace foundation::httpproxy::tool {

struct Finding {
  std::string_view code;  // stable, such as "bypass-range"
  std::string variable;   // the variable concerned
  std::string value;      // its value, or the bypass entry concerned; a password reads "***"
  std::string message;    // one sentence: what the library makes of it, and what to write instead
  std::string others;     // what curl, Go or Python make of it instead; empty where that is no help
};

// Every finding about `sources`, in reading order: the override variables, each scheme's proxy
// variable, the bypass list, then names that the library never reads (taken from the process
// environment). Left-out sources are not checked. Finds nothing in an environment that means
// what it says.
std::vector<Finding> checkEnvironment(const Sources& sources);

// The finding as one line: code, variable, value and message, separated by tabs, each written as
// appendVisibleText() writes it.
void appendFindingLine(std::string& out, const Finding& finding);

// The findings as one JSON array of objects {"code", "variable", "value", "message", "others"
// when it applies}, laid out as a dump with indent 2, followed by a line end.
void appendFindingsJson(std::string& out, const std::vector<Finding>& findings);

}  // namespace foundation::httpproxy::tool

#endif  // HTTPPROXY_TOOLS_CHECK_H
