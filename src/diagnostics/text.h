// The pieces of text that findings and explanations are written with.
#ifndef HTTPPROXY_SRC_DIAGNOSTICS_TEXT_H
#define HTTPPROXY_SRC_DIAGNOSTICS_TEXT_H

#include <string>
#include <string_view>

#include <vector>

#include "httpproxy/diagnostics.h"
#include "httpproxy/proxy.h"

namespace foundation::httpproxy::diagnostics {

// `text` in double quotes, with '"', '\' and the ASCII control bytes escaped ("\"", "\\", "\t",
// "\n", "\r", "\x1b"), so that blanks and line ends in a value show and the text stays one line.
// Other bytes are left for whoever shows the text to escape as its medium needs.
[[nodiscard]] std::string quotedText(std::string_view text);
// The same, a byte at a time: the definition that quotedText(), which appends runs of plain bytes
// whole, is tested against.
[[nodiscard]] std::string quotedTextPlain(std::string_view text);

// `text` with every ASCII control byte written as an escape ("\t", "\n", "\r", "\x1b"), other bytes
// as they are: the last step of every text that the diagnostics return, so that each is one line
// whatever the values it holds.
[[nodiscard]] std::string oneLine(std::string_view text);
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
