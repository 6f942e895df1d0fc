// The diagnostics of the C interface: the explanation of a URL and the findings, as text.
#include <string>
#include <vector>

#include "c/handles.h"
#include "diagnostics/text.h"
#include "httpproxy/diagnostics.h"
#include "httpproxy/httpproxy.h"

namespace fh = foundation::httpproxy;
using fh::c_api::guarded;

namespace {

// The line that `httpproxy --check` prints for `finding`, and the line of the readings' answers
// where they differ. The fields are one line each already.
void appendFinding(std::string& text, const fh::ProxyFinding& finding) {
  text +=
      finding.code + '\t' + finding.variable + '\t' + finding.value + '\t' + finding.message + '\n';
  if (finding.readingAnswers.empty()) return;
  text += "readings\t" + finding.variable + '\t' + finding.concernedUrl + '\t';
  const char* separator = "";
  for (const fh::ReadingAnswer& answer : finding.readingAnswers) {
    text += separator;
    separator = " | ";
    text +=
        answer.reading + ' ' + fh::diagnostics::oneLine(fh::diagnostics::answerText(answer.answer));
  }
  text += '\n';
}

// `mask` of `text` as a new text of the interface; NULL for NULL or when memory runs out.
char* maskedCopy(const char* text, std::string (*mask)(std::string_view)) noexcept {
  if (text == nullptr) return nullptr;
  try {
    return fh::c_api::newText(mask(text));
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

extern "C" {

httpproxy_status httpproxy_explain(const char* reading, const char* url, char** out) {
  if (url == nullptr || out == nullptr) return HTTPPROXY_ERROR_INVALID_ARGUMENT;
  return guarded([&] {
    const fh::ProxyExplanation explanation =
        fh::explainSystemProxy(url, fh::c_api::readingOptions(reading));
    std::string text = explanation.summary + '\n';
    for (const std::string& line : explanation.lines) text += line + '\n';
    *out = fh::c_api::newText(text);
    return HTTPPROXY_OK;
  });
}

httpproxy_status httpproxy_check(const char* reading, const char* (*lookup)(void*, const char*),
                                 void* context, char** out) {
  if (out == nullptr) return HTTPPROXY_ERROR_INVALID_ARGUMENT;
  return guarded([&] {
    const fh::SystemProxyOptions options = fh::c_api::readingOptions(reading);
    // As the command reads them: the override first, then the system's variables in the reading.
    std::vector<fh::ProxyFinding> findings;
    const bool library = options.reading == fh::ProxyReading::Library;
    if (lookup != nullptr) {
      findings = fh::ProxyEnvironment(fh::c_api::lookupOf(lookup, context), library).findings();
    } else if (library) {
      findings = fh::ProxyEnvironment().findings();
    }
    if (!library) {
      for (const fh::ProxyFinding& finding : fh::ProxyEnvironment(options).findings()) {
        findings.push_back(finding);
      }
    }
    std::string text;
    for (const fh::ProxyFinding& finding : findings) appendFinding(text, finding);
    *out = fh::c_api::newText(text);
    return HTTPPROXY_OK;
  });
}

char* httpproxy_mask_password(const char* text) { return maskedCopy(text, fh::maskPassword); }

char* httpproxy_mask_user_info(const char* url) { return maskedCopy(url, fh::maskUserInfo); }

}  // extern "C"
