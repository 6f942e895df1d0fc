// Text in ASCII lower case, folded into a buffer of its own when it is short, as hosts are, so
// that folding a host for each lookup allocates nothing. Bytes from 0x80 stay as they are.
#ifndef HTTPPROXY_SRC_READINGS_CASE_FOLD_H
#define HTTPPROXY_SRC_READINGS_CASE_FOLD_H

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "parsing/ascii.h"

namespace foundation::httpproxy::readings {

// The `size` bytes at `in` in ASCII lower case, written to `out`, which must not overlap them:
// told so, compilers fold sixteen bytes at a time wherever this is inlined. In bench/run
// --instructions that beats both a test for upper-case letters before copying and an eight-byte
// word fold, whose figures the Python reading's bypassed URL shows most: 576, 613 and 623.
inline void foldInto(char* __restrict out, const char* __restrict in, std::size_t size) noexcept {
  for (std::size_t i = 0; i < size; ++i) out[i] = ascii::toLower(in[i]);
}

class FoldedText {
 public:
  explicit FoldedText(std::string_view text) {
    char* out;
    if (text.size() <= small.size()) {
      out = small.data();
    } else {
      large.resize(text.size());
      out = large.data();
    }
    foldInto(out, text.data(), text.size());
    folded = std::string_view(out, text.size());
  }
  // Points into the object itself.
  FoldedText(const FoldedText&) = delete;
  FoldedText& operator=(const FoldedText&) = delete;

  std::string_view view() const noexcept { return folded; }

 private:
  std::array<char, 256> small;
  std::string large;
  std::string_view folded;
};

// A copy of `text` in ASCII lower case, for what is folded once, when a selector is built.
inline std::string foldedCopy(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = ascii::toLower(c);
  return folded;
}

// Whether `text` in ASCII lower case is `lower`.
constexpr bool equalsFolded(std::string_view text, std::string_view lower) noexcept {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii::toLower(text[i]) != lower[i]) return false;
  }
  return true;
}

// equalsFolded() for a literal: the exact test first, as URLs write their schemes, which for a
// literal is a word compare rather than a loop.
template <std::size_t N>
inline bool equalsFoldedLiteral(std::string_view text, const char (&lower)[N]) noexcept {
  if (text.size() != N - 1) return false;
  if (std::memcmp(text.data(), lower, N - 1) == 0) return true;
  return equalsFolded(text, std::string_view(lower, N - 1));
}

}  // namespace foundation::httpproxy::readings

#endif  // HTTPPROXY_SRC_READINGS_CASE_FOLD_H
