/*
 * Builds the output of --check as text appended to the caller's string, either one finding per
 * call as a tab-separated line or the whole list at once as a JSON array. The JSON layout is
 * written by hand as literal pieces, and the values between them go through appendJsonString().
 */
#include "findings_text.h"

#include <utility>

#include "json_text.h"
#include "visible_text.h"

namespace foundation::httpproxy::tool {

void appendFindingLine(std::string& out, const ProxyFinding& finding) {
  appendVisibleText(out, finding.code);
  out += '\t';
  appendVisibleText(out, finding.variable);
  out += '\t';
  appendVisibleText(out, finding.value);
  out += '\t';
  appendVisibleText(out, finding.message);
  out += '\n';
}

void appendFindingsJson(std::string& out, const std::vector<ProxyFinding>& findings,
                        const std::vector<std::optional<ReadingAnswers>>& readings) {
  // The loop's layout would put a line break between the brackets, so an empty list is written
  // apart.
  if (findings.empty()) {
    out += "[]\n";
    return;
  }
  out += "[";
  const char* separator = "\n";
  for (std::size_t index = 0; index < findings.size(); ++index) {
    const ProxyFinding& finding = findings[index];
    out += separator;
    separator = ",\n";
    // Pointers, so that the loop can tell `others` by its address: an empty value or message is
    // still written as "", and only an empty `others` loses its key.
    const std::pair<const char*, const std::string*> fields[] = {
        {"variable", &finding.variable},
        {"value", &finding.value},
        {"message", &finding.message},
        {"others", &finding.others},
    };
    out += "  {\n    \"code\": ";
    appendJsonString(out, finding.code);
    for (const auto& [key, text] : fields) {
      if (text->empty() && text == &finding.others) continue;
      out += ",\n    \"";
      out += key;
      out += "\": ";
      appendJsonString(out, *text);
    }
    // `readings` may be shorter than `findings`, even empty, as when the system variables are left
    // out.
    if (index < readings.size() && readings[index]) {
      out += ",\n    \"readings\": {\n      \"url\": ";
      appendJsonString(out, readings[index]->url);
      for (const auto& [name, answer] : readings[index]->answers) {
        out += ",\n      \"";
        // Names go out unescaped, so they must hold nothing that JSON escapes.
        out += name;
        out += "\": ";
        appendJsonString(out, answer);
      }
      out += "\n    }";
    }
    out += "\n  }";
  }
  out += "\n]\n";
}

}  // namespace foundation::httpproxy::tool
