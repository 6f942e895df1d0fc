// Python's str.lower() and str.strip(), and Go's strings.TrimSpace(), on text held as UTF-8, as
// urllib and Go's httpproxy apply them to hosts and no_proxy entries: their rules know Unicode.
// Nothing here reads the process-wide locale.
#ifndef HTTPPROXY_SRC_READINGS_UNICODE_TEXT_H
#define HTTPPROXY_SRC_READINGS_UNICODE_TEXT_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace foundation::httpproxy::readings {

// `text` as str.lower() writes it, read as UTF-8: each code point by Unicode's lower-case mapping
// as Python 3.11 to 3.13 apply it, U+0130 to "i" and U+0307, and a capital sigma to the final form
// where Unicode's Final_Sigma rule says so. Bytes that are no UTF-8 stay as they are, as
// os.environ's surrogate escapes stay through lower(). Throws std::bad_alloc.
std::string pythonLower(std::string_view text);

// `text` without the white space that str.strip() removes at either end: ASCII's, U+001C to
// U+001F, and Unicode's (U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000).
std::string_view pythonStrip(std::string_view text) noexcept;

// `text` without the white space that Go's strings.TrimSpace() removes at either end: Unicode's
// (unicode.IsSpace), which U+001C to U+001F are not.
std::string_view goTrimSpace(std::string_view text) noexcept;

// Whether `text` holds a byte outside ASCII, eight bytes at a time.
inline bool hasNonAscii(std::string_view text) noexcept {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if ((word & 0x8080808080808080u) != 0) return true;
  }
  for (; i < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return true;
  }
  return false;
}

}  // namespace foundation::httpproxy::readings

#endif  // HTTPPROXY_SRC_READINGS_UNICODE_TEXT_H
