#include "diagnostics/text.h"

#include "parsing/ascii.h"
#include "parsing/password_mask.h"

namespace foundation::httpproxy::diagnostics {

void hideEntryPassword(ProxyFinding& finding) {
  const std::string_view stretch = passwordStretch(finding.value);
  if (stretch.empty() || stretch == "***") return;
  const std::string secret = std::string(stretch) + "@";
  const std::string lower = ascii::lowerCase(secret);
  for (std::string* text :
       {&finding.value, &finding.message, &finding.others, &finding.concernedUrl}) {
    for (const std::string* form : {&secret, &lower}) {
      for (std::size_t at = text->find(*form); at != std::string::npos;
           at = text->find(*form, at + 4)) {
        text->replace(at, form->size(), "***@");
      }
    }
  }
}

std::string oneLine(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string line;
  line.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) {
      line += c;
    } else if (c == '\t') {
      line += "\\t";
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else {
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 0xf];
    }
  }
  return line;
}

void makeOneLine(std::vector<std::string>& lines) {
  for (std::string& line : lines) line = oneLine(line);
}

void makeOneLine(ProxyFinding& finding) {
  for (std::string* text : {&finding.code, &finding.variable, &finding.value, &finding.message,
                            &finding.others, &finding.concernedUrl}) {
    *text = oneLine(*text);
  }
}

void makeOneLine(ProxyExplanation& explanation) {
  for (std::string* text :
       {&explanation.scheme, &explanation.host, &explanation.variable, &explanation.summary}) {
    *text = oneLine(*text);
  }
  if (explanation.bypassPattern) explanation.bypassPattern = oneLine(*explanation.bypassPattern);
  makeOneLine(explanation.lines);
}

std::string proxyAddress(const Proxy& proxy) {
  return shownHost(proxy) + ":" + std::to_string(proxy.getPort());
}

std::string describeProxy(const Proxy& proxy) {
  if (proxy == Proxy::NO_PROXY) return "DIRECT";
  return "PROXY " + proxyAddress(proxy);
}

std::string answerText(const ProxyList& answer) {
  if (answer.empty()) return "NONE";
  std::string text;
  for (const Proxy& proxy : answer) {
    if (!text.empty()) text += "; ";
    text += describeProxy(proxy);
  }
  return text;
}

}  // namespace foundation::httpproxy::diagnostics
