// What the httpproxy command prints: answers in proxy auto-config syntax or JSON, and the
// explanation of an answer.
#ifndef HTTPPROXY_TOOLS_REPORT_H
#define HTTPPROXY_TOOLS_REPORT_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "httpproxy/proxy.h"
#include "selectors/bypass_index.h"
#include "selectors/common_proxy_selector.h"
#include "selectors/environment_variable_proxy_selector.h"

namespace foundation::httpproxy::tool {

// "PROXY host:port; DIRECT", or "NONE" for an empty answer. In a host holding '@' (left over from
// a password with a raw '@') everything before the last '@' reads "***", and the rest is escaped
// as visibleText() escapes it.
void appendVisiblePacAnswer(std::string& text, const ProxyList& answer);

// "host:port" of a proxy, its host shown as in appendVisiblePacAnswer() but not escaped.
std::string proxyAddress(const Proxy& proxy);

// `text` with every byte below 0x20, 0x7f, every byte that is not part of valid UTF-8, the C1
// controls U+0080 to U+009F and the invisible format characters (U+200B to U+200F, U+202A to
// U+202E, U+2066 to U+2069, U+FEFF) written as visible escapes ("\t", "\n", "\x1b",
// "\xc2\x9b", "\xe2\x80\xae"), so that no value can move the cursor, rewrite the terminal, start
// a line of its own or display as another value.
std::string visibleText(std::string_view text);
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

// `text` in double quotes, escaped as visibleText() does and with '"' and '\' escaped too, so that
// blanks and line ends in a value show.
std::string quotedText(std::string_view text);

// What the command's selector is made of, as it was read when the command started.
struct Sources {
  std::vector<Proxy> given;                   // --proxy, in order
  std::optional<OverrideReading> override;    // absent with --no-override
  std::optional<SystemConfiguration> system;  // absent with --no-env
};

// Explains the command's answers: what was read once, when the command started, and then for
// each URL how its answer comes about. Passwords read "***".
class Explainer {
 public:
  // Keeps a reference to `sources`, which must outlive it.
  explicit Explainer(const Sources& sources);
  // The variables read, with their values, and what each gives; one line a step.
  std::vector<std::string> readings() const;
  // What `url` parses to and which bypass pattern matched (the first in list order), or why the
  // system answer is what it is.
  std::vector<std::string> explain(const std::string& url) const;

 private:
  const Sources& sources;
  BypassIndex bypass;
};

}  // namespace foundation::httpproxy::tool

#endif  // HTTPPROXY_TOOLS_REPORT_H
