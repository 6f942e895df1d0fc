/*
 * Writes findings as tab-separated lines or as one JSON array. Each function only appends to the
 * caller's string, so calls can follow one another on the same buffer. The JSON layout is put
 * together by hand, with separators written ahead of the elements and the values passed through
 * appendJsonString().
 */
#include "findings_text.h"

#include "proxy_text.h"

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

void appendReadingsLine(std::string& out, const ProxyFinding& finding) {
  if (finding.readingAnswers.empty()) return;
  out += "readings\t";
  appendVisibleText(out, finding.variable);
  out += '\t';
  appendVisibleText(out, finding.concernedUrl);
  out += '\t';
  // Empty before the first answer only, so that readings a and b come out as "a X | b Y" with
  // nothing trailing.
  const char* separator = "";
  for (const ReadingAnswer& answer : finding.readingAnswers) {
    out += separator;
    separator = " | ";
    appendVisibleText(out, answer.reading);
    out += ' ';
    appendVisiblePacAnswer(out, answer.answer);
  }
  out += '\n';
}

void appendFindingsJson(std::string& out, const std::vector<ProxyFinding>& findings) {
  // Handled apart, because the general path would split an empty array over two lines.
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
    const std::pair<const char*, const std::string*> fields[] = {
        {"variable", &finding.variable},
        {"value", &finding.value},
        {"message", &finding.message},
        {"others", &finding.others},
    };
    out += "  {\n    \"code\": ";
    appendJsonString(out, finding.code);
    for (const auto& [key, text] : fields) {
      // Compares addresses, not texts: only an empty `others` is left out, while an empty value
      // keeps its key.
      if (text->empty() && text == &finding.others) continue;
      out += ",\n    \"";
      out += key;
      out += "\": ";
      appendJsonString(out, *text);
    }
    if (!finding.readingAnswers.empty()) {
      out += ",\n    \"readings\": {\n      \"url\": ";
      appendJsonString(out, finding.concernedUrl);
      for (const ReadingAnswer& answer : finding.readingAnswers) {
        // Formed as text first and then quoted, so that the JSON holds the same answer text as the
        // readings line.
        std::string text;
        appendVisiblePacAnswer(text, answer.answer);
        out += ",\n      \"";
        out += answer.reading;
        out += "\": ";
        appendJsonString(out, text);
      }
      out += "\n    }";
    }
    out += "\n  }";
  }
  out += "\n]\n";
}

}  // namespace foundation::httpproxy::tool
