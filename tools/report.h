// What the httpproxy command prints: answers in proxy auto-config syntax or JSON, findings, and
// text made safe for a terminal.
#ifndef HTTPPROXY_TOOLS_REPORT_H
#define HTTPPROXY_TOOLS_REPORT_H

#include <httpproxy/diagnostics.h>
#include <httpproxy/proxy.h>

#include <string>
#include <string_view>
#include <vector>

namespace foundation::httpproxy::tool {

// "PROXY host:port; DIRECT", or "NONE" for an empty answer. In a host holding '@' (left over from
// a password with a raw '@') everything before the last '@' reads "***", and the rest is escaped
// as appendVisibleText() escapes it.
void appendVisiblePacAnswer(std::string& text, const ProxyList& answer);

// "DIRECT" or "PROXY host:port", the host shown as in appendVisiblePacAnswer() but not escaped.
std::string describeProxy(const Proxy& proxy);

// Appends `text` with every byte below 0x20, 0x7f, every byte that is not part of valid UTF-8,
// the C1 controls U+0080 to U+009F and the invisible format characters (U+200B to U+200F,
// U+202A to U+202E, U+2066 to U+2069, U+FEFF) written as visible escapes ("\t", "\n", "\x1b",
// "\xc2\x9b", "\xe2\x80\xae"), so that no value can move the cursor, rewrite the terminal,
// start a line of its own or display as another value.
void appendVisibleText(std::string& out, std::string_view text);

// `text` as a JSON string, byte for byte as nlohmann::json writes it with ensure_ascii off and
// invalid UTF-8 replaced: '"', '\\' and control bytes escaped, each invalid sequence one U+FFFD.
void appendJsonString(std::string& out, std::string_view text);

// An array of strings, its closing bracket at `indent` spaces (layout of a dump with indent 2).
void appendJsonLines(std::string& out, const std::vector<std::string>& lines, std::size_t indent);

// Writes answers as JSON objects {"url", "proxies", and "explanation" when given}, laid out like a
// dump with indent 2 of an object whose opening brace stands at `indent` spaces. Each entry is
// {"type": "direct"} or {"type": "proxy", "host": ..., "port": ..., "credentials": bool}. The
// text between the values is prepared once, so that each answer takes a few appends.
class JsonEntryWriter {
 public:
  explicit JsonEntryWriter(std::size_t indent);
  // An entry is written in two steps, so that the text of an answer can be kept and used again:
  // what an entry holds for `answer`, then an entry with that text.
  void appendProxies(std::string& out, const ProxyList& answer) const;
  void append(std::string& out, std::string_view url, std::string_view proxies,
              const std::vector<std::string>* explanation) const;

 private:
  std::size_t indent;
  std::string open;       // up to the URL
  std::string afterUrl;   // up to the first entry
  std::string proxyOpen;  // an entry up to its host
  std::string afterHost;  // up to the port
  std::string withCredentials;
  std::string withoutCredentials;
  std::string direct;  // a whole direct entry
  std::string afterEntries;
  std::string beforeExplanation;
  std::string close;
};

// The finding as one line: code, variable, value and message, separated by tabs, each written as
// appendVisibleText() writes it.
void appendFindingLine(std::string& out, const ProxyFinding& finding);

// The findings as one JSON array of objects {"code", "variable", "value", "message", "others"
// when it applies}, laid out as a dump with indent 2, followed by a line end.
void appendFindingsJson(std::string& out, const std::vector<ProxyFinding>& findings);

}  // namespace foundation::httpproxy::tool

#endif  // HTTPPROXY_TOOLS_REPORT_H
