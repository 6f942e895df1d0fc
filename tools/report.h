// What the httpproxy command prints: answers in proxy auto-config syntax or JSON, and the
// explanation of an answer.
#ifndef HTTPPROXY_TOOLS_REPORT_H
#define HTTPPROXY_TOOLS_REPORT_H

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "httpproxy/proxy.h"
#include "selectors/common_proxy_selector.h"
#include "selectors/environment_variable_proxy_selector.h"

namespace foundation::httpproxy::tool {

// "PROXY host:port; DIRECT", or "NONE" for an empty answer. A host is written as it is, except
// that in one holding '@' (left over from a password with a raw '@') everything before the last
// '@' reads "***"; see also visibleText().
std::string pacAnswer(const ProxyList& answer);
void appendPacAnswer(std::string& text, const ProxyList& answer);

// `text` with every byte below 0x20, 0x7f, every byte that is not part of valid UTF-8 and the C1
// controls U+0080 to U+009F written as visible escapes ("\t", "\n", "\r", "\x1b", "\xc2\x9b"),
// so that no value can move the cursor, rewrite the terminal or start a line of its own.
std::string visibleText(std::string_view text);
void appendVisibleText(std::string& out, std::string_view text);

// The entries as JSON objects: {"type": "direct"} or
// {"type": "proxy", "host": ..., "port": ..., "credentials": bool}.
nlohmann::ordered_json jsonAnswer(const ProxyList& answer);

// `text` in double quotes, escaped as visibleText() does and with '"' and '\' escaped too, so that
// blanks and line ends in a value show.
std::string quotedText(std::string_view text);

// What the command's selector is made of, as it was read when the command started.
struct Sources {
  std::vector<Proxy> given;                   // --proxy, in order
  std::optional<OverrideReading> override;    // absent with --no-override
  std::optional<SystemConfiguration> system;  // absent with --no-env
};

// How the answer for `url` comes about, one line a step. Passwords read "***".
std::vector<std::string> explain(const Sources& sources, const std::string& url);

}  // namespace foundation::httpproxy::tool

#endif  // HTTPPROXY_TOOLS_REPORT_H
