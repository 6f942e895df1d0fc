// Text from outside quoted for a message: the values of findings and explanations, and the names
// that a usage error repeats.
#ifndef HTTPPROXY_SRC_PARSING_QUOTED_TEXT_H
#define HTTPPROXY_SRC_PARSING_QUOTED_TEXT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace foundation::httpproxy {

// `text` in double quotes, with '"', '\' and the ASCII control bytes escaped ("\"", "\\", "\t",
// "\n", "\r", "\x1b"), so that blanks and line ends in a value show and the text stays one line.
// Other bytes are left for whoever shows the text to escape as its medium needs.
[[nodiscard]] std::string quotedText(std::string_view text);
// The same, a byte at a time: the definition that quotedText(), which appends runs of plain bytes
// whole, is tested against.
[[nodiscard]] std::string quotedTextPlain(std::string_view text);

// The ASCII control bytes, which every text shown on one line writes as escapes.
[[nodiscard]] constexpr bool isControlByte(unsigned char byte) noexcept {
  return byte < 0x20 || byte == 0x7f;
}
// Appends the escape of a control byte: "\t", "\n", "\r" or "\x1b".
void appendControlEscape(std::string& out, unsigned char byte);
// Where, from `from`, the first byte of `text` that needs an escape is (a control byte, and with
// `quoting` '"' and '\\'), or text.size().
[[nodiscard]] std::size_t plainRunEnd(std::string_view text, std::size_t from,
                                      bool quoting) noexcept;

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_PARSING_QUOTED_TEXT_H
