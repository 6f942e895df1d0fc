// The byte scans that the command's escapers share: runs of bytes that need no escape, found
// sixteen bytes at a time, and the UTF-8 sequences that may stand as they are.
#ifndef HTTPPROXY_TOOLS_TEXT_SCAN_H
#define HTTPPROXY_TOOLS_TEXT_SCAN_H

#include <cstddef>
#include <string>
#include <string_view>

namespace foundation::httpproxy::tool {

// How far the UTF-8 sequence at the start of `text` (not empty) is valid: the length its first
// byte calls for (0 for a byte that cannot start one) and how many bytes a decoder accepts before
// it finds a fault (a stray continuation byte, an overlong form, a surrogate, a code point past
// U+10FFFF or the end of the text).
struct Utf8Start {
  std::size_t expected = 0;
  std::size_t valid = 0;
};
Utf8Start utf8Start(std::string_view text) noexcept;

// The length of the valid UTF-8 sequence at the start of `text`, or 0 when it does not start
// with one.
std::size_t utf8SequenceLength(std::string_view text) noexcept;

// Whether the valid UTF-8 sequence `sequence` is a C1 control (U+0080 to U+009F, CSI among them)
// or a format character that changes how text around it is shown without showing itself: the
// bidirectional embeddings, overrides and isolates (U+202A to U+202E, U+2066 to U+2069), the
// zero-width characters and marks (U+200B to U+200F) and U+FEFF. Written raw, they let a URL or
// a value display as another one.
bool isControlOrFormat(std::string_view sequence) noexcept;

// The end of the run from `from` of bytes that need no escape: printable ASCII, less '"' and '\'
// when `quoted`, with 0x7f too when `deleteIsPlain` (JSON leaves it as it is).
std::size_t plainRunEnd(std::string_view text, std::size_t from, bool quoted,
                        bool deleteIsPlain) noexcept;

// The escape that the text formats and JSON share for a control byte ("\t", "\n", "\r"), or
// null.
const char* shortEscape(unsigned char byte) noexcept;

// `prefix` and the byte in two lower-case hex digits.
void appendHexEscape(std::string& out, std::string_view prefix, unsigned char byte);

}  // namespace foundation::httpproxy::tool

#endif  // HTTPPROXY_TOOLS_TEXT_SCAN_H
