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

// "PROXY host:port; DIRECT", or "NONE" for an empty answer.
std::string pacAnswer(const ProxyList& answer);

// The entries as JSON objects: {"type": "direct"} or
// {"type": "proxy", "host": ..., "port": ..., "credentials": bool}.
nlohmann::ordered_json jsonAnswer(const ProxyList& answer);

// `text` in double quotes, with '"', '\' and control bytes escaped, so that blanks and line ends
// in a value show.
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
