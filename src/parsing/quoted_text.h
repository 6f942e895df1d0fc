// Text from outside quoted for a message: the values of findings and explanations, and the names
// that a usage error repeats.
#ifndef HTTPPROXY_SRC_PARSING_QUOTED_TEXT_H
#define HTTPPROXY_SRC_PARSING_QUOTED_TEXT_H

#include <string>
#include <string_view>

namespace foundation::httpproxy {

// `text` in double quotes, with '"', '\' and the ASCII control bytes escaped ("\"", "\\", "\t",
// "\n", "\r", "\x1b"), so that blanks and line ends in a value show and the text stays one line.
// Other bytes are left for whoever shows the text to escape as its medium needs.
[[nodiscard]] std::string quotedText(std::string_view text);

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_PARSING_QUOTED_TEXT_H
