// The command's JSON: strings escaped byte for byte as nlohmann::json writes them, and the layout
// of its dump with indent 2.
#ifndef HTTPPROXY_TOOLS_JSON_TEXT_H
#define HTTPPROXY_TOOLS_JSON_TEXT_H

#include <httpproxy/proxy.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace foundation::httpproxy::tool {

// `text` as a JSON string, byte for byte as nlohmann::json writes it with ensure_ascii off and
// invalid UTF-8 replaced: '"', '\\' and control bytes escaped, each invalid sequence one U+FFFD.
void appendJsonString(std::string& out, std::string_view text);

// A line end and `indent` blanks.
void appendLineBreak(std::string& out, std::size_t indent);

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

}  // namespace foundation::httpproxy::tool

#endif  // HTTPPROXY_TOOLS_JSON_TEXT_H
