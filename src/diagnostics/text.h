// The pieces of text that findings and explanations are written with.
#ifndef HTTPPROXY_SRC_DIAGNOSTICS_TEXT_H
#define HTTPPROXY_SRC_DIAGNOSTICS_TEXT_H

#include <string>
#include <string_view>

#include <vector>

#include "httpproxy/diagnostics.h"
#include "httpproxy/proxy.h"
#include "parsing/quoted_text.h"

namespace foundation::httpproxy::diagnostics {

using httpproxy::quotedText;
using httpproxy::quotedTextPlain;

// `text` with every ASCII control byte written as an escape ("\t", "\n", "\r", "\x1b"), other bytes
// as they are: the last step of every text that the diagnostics return, so that each is one line
// whatever the values it holds.
[[nodiscard]] std::string oneLine(std::string_view text);
// A bypass entry may hold a proxy URL with its password, pasted there by mistake: its stretch
// that maskPassword() hides, and a lower-cased copy, read "***" in every text of `finding`,
// wherever the password is followed by its '@'.
void hideEntryPassword(ProxyFinding& finding);
// `text` made oneLine(text) in place, untouched when it holds no control byte.
void makeOneLine(std::string& text);
void makeOneLine(ProxyFinding& finding);
void makeOneLine(ProxyExplanation& explanation);
void makeOneLine(std::vector<std::string>& lines);

// "host:port" of a proxy, its host as shownHost() shows it (httpproxy/proxy.h).
[[nodiscard]] std::string proxyAddress(const Proxy& proxy);

// "DIRECT", or "PROXY " and the proxy's address.
[[nodiscard]] std::string describeProxy(const Proxy& proxy);

// The entries of `answer` as describeProxy() writes them, joined by "; "; "NONE" when empty.
[[nodiscard]] std::string answerText(const ProxyList& answer);

}  // namespace foundation::httpproxy::diagnostics

#endif  // HTTPPROXY_SRC_DIAGNOSTICS_TEXT_H
