// ASCII character classes, whatever the locale: URLs, ports, schemes and variable names are ASCII
// by definition, and a locale must not change how they are read.
#ifndef HTTPPROXY_SRC_PARSING_ASCII_H
#define HTTPPROXY_SRC_PARSING_ASCII_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace foundation::httpproxy::ascii {

constexpr bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool isUpper(char c) noexcept { return c >= 'A' && c <= 'Z'; }
constexpr bool isLower(char c) noexcept { return c >= 'a' && c <= 'z'; }
constexpr bool isLetter(char c) noexcept { return isUpper(c) || isLower(c); }
constexpr bool isHexDigit(char c) noexcept {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// The value of a hex digit, or -1.
constexpr int hexValue(char c) noexcept {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// A byte of a URL scheme after its first: letters, digits, '+', '-' and '.' (RFC 3986).
constexpr bool isSchemeCharacter(char c) noexcept {
  return isLetter(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
}
constexpr char toLower(char c) noexcept {
  return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char toUpper(char c) noexcept {
  return isLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}
// `text` with its ASCII letters in lower (or upper) case, every other byte as it is.
inline std::string lowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = toLower(c);
  return out;
}
inline std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = toUpper(c);
  return out;
}

// A set of bytes fixed at compile time, for a class that is a list rather than a range: the
// letters and digits, and the bytes of `others`.
class ByteSet {
 public:
  constexpr explicit ByteSet(std::string_view others) noexcept {
    for (unsigned c = 0; c < 128; ++c) {
      if (isLetter(static_cast<char>(c)) || isDigit(static_cast<char>(c)))
        add(static_cast<char>(c));
    }
    for (const char c : others) add(c);
  }
  [[nodiscard]] constexpr bool contains(char c) const noexcept {
    const auto byte = static_cast<unsigned char>(c);
    return ((words[byte / 64] >> (byte % 64)) & 1) != 0;
  }

 private:
  constexpr void add(char c) noexcept {
    const auto byte = static_cast<unsigned char>(c);
    words[byte / 64] |= std::uint64_t{1} << (byte % 64);
  }
  std::uint64_t words[4] = {};
};

static_assert(isDigit('0') && isDigit('9') && !isDigit('/') && !isDigit(':'));
static_assert(isLetter('a') && isLetter('Z') && !isLetter('@') && !isLetter('[') &&
              !isLetter('`') && !isLetter('{'));
// The `size` bytes at `in` in ASCII lower case, written to `out`, which must not overlap them:
// told so, compilers fold sixteen bytes at a time wherever this is inlined.
inline void lowerInto(char* __restrict out, const char* __restrict in, std::size_t size) noexcept {
  for (std::size_t i = 0; i < size; ++i) out[i] = toLower(in[i]);
}

static_assert(hexValue('0') == 0 && hexValue('f') == 15 && hexValue('F') == 15 &&
              hexValue('g') == -1 && hexValue('G') == -1 && hexValue(':') == -1);
static_assert(isSchemeCharacter('+') && isSchemeCharacter('.') && !isSchemeCharacter(':') &&
              !isSchemeCharacter('/'));
static_assert(toLower('A') == 'a' && toLower('z') == 'z' && toUpper('a') == 'A' &&
              toUpper('@') == '@' && toLower('\xc4') == '\xc4');
static_assert(ByteSet("-~").contains('z') && ByteSet("-~").contains('0') &&
              ByteSet("-~").contains('~') && !ByteSet("-~").contains('.') &&
              !ByteSet("\x7f").contains('\xff') && ByteSet("\xff").contains('\xff'));

}  // namespace foundation::httpproxy::ascii

#endif  // HTTPPROXY_SRC_PARSING_ASCII_H
