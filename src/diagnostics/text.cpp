/*
 * Makes diagnostic texts fit on one line and writes proxies and answers in the "PROXY host:port;
 * DIRECT" form. The makeOneLine() overloads for findings, explanations and lists hand each string
 * to the one for a single string, which calls oneLine() when there is something to escape. The
 * describing functions append to one shared output string, so a long answer needs no temporary
 * text for each entry.
 */
#include "diagnostics/text.h"

#include "parsing/quoted_text.h"

namespace foundation::httpproxy::diagnostics {

std::string oneLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, a byte above 0x7F would be negative; as unsigned it keeps its value, 0
    // to 255.
    const auto byte = static_cast<unsigned char>(c);
    if (!isControlByte(byte)) {
      line += c;
    } else {
      appendControlEscape(line, byte);
    }
  }
  return line;
}

void makeOneLine(std::string& text) {
  // Most texts hold no control byte, and stay as they are, uncopied.
  if (plainRunEnd(text, 0, false) == text.size()) return;
  text = oneLine(text);
}

void makeOneLine(std::vector<std::string>& lines) {
  for (std::string& line : lines) makeOneLine(line);
}

void makeOneLine(ProxyFinding& finding) {
  for (std::string* text : {&finding.code, &finding.variable, &finding.value, &finding.message,
                            &finding.others, &finding.concernedUrl}) {
    makeOneLine(*text);
  }
}

void makeOneLine(ProxyExplanation& explanation) {
  for (std::string* text :
       {&explanation.scheme, &explanation.host, &explanation.variable, &explanation.summary}) {
    makeOneLine(*text);
  }
  if (explanation.bypassPattern) makeOneLine(*explanation.bypassPattern);
  makeOneLine(explanation.lines);
}

namespace {

// Appends "host:port" as proxyAddress() writes it, with one copy of the host.
void appendAddress(std::string& out, const Proxy& proxy) {
  out += shownHost(proxy);
  out += ':';
  char digits[5];  // a port has at most five
  std::size_t at = sizeof digits;
  // Digits are filled from the right: 3128 is written 8, 2, 1, 3. The test on `at` forces one
  // pass, so port 0 gives "0" and not nothing.
  for (unsigned port = proxy.getPort(); at == sizeof digits || port != 0; port /= 10) {
    digits[--at] = static_cast<char>('0' + port % 10);
  }
  out.append(digits + at, sizeof digits - at);
}

void appendDescription(std::string& out, const Proxy& proxy) {
  if (proxy == Proxy::NO_PROXY) {
    out += "DIRECT";
    return;
  }
  out += "PROXY ";
  appendAddress(out, proxy);
}

}  // namespace

std::string proxyAddress(const Proxy& proxy) {
  std::string address;
  appendAddress(address, proxy);
  return address;
}

std::string describeProxy(const Proxy& proxy) {
  std::string text;
  appendDescription(text, proxy);
  return text;
}

std::string answerText(const ProxyList& answer) {
  if (answer.empty()) return "NONE";
  std::string text;
  for (const Proxy& proxy : answer) {
    // A description is never empty, so an empty `text` means that this is the first entry.
    if (!text.empty()) text += "; ";
    appendDescription(text, proxy);
  }
  return text;
}

}  // namespace foundation::httpproxy::diagnostics
