// Text in ASCII lower case, folded into a buffer of its own when it is short, as hosts are, so
// that folding a host for each lookup allocates nothing. Bytes from 0x80 stay as they are. This
// is a means, not a rule: each reading's descriptor says where its tool folds otherwise (Go's
// strings.ToLower and Python's str.lower() know Unicode; libcurl's strncasecompare() is ASCII).
#ifndef HTTPPROXY_SRC_READINGS_CASE_FOLD_H
#define HTTPPROXY_SRC_READINGS_CASE_FOLD_H

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "parsing/ascii.h"
#include "parsing/byte_scan.h"

namespace foundation::httpproxy::readings {

namespace case_fold_detail {

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighBits = kOnes * 0x80;

// The high bit of each byte of `word` below 0x80 that lies in [lo, hi], with no carry between
// bytes: a byte is moved up by 0x80 - lo, which sets its high bit from `lo` on, and by
// 0x80 - (hi + 1), which sets it past `hi`; a byte whose own high bit is set is in no range.
constexpr std::uint64_t inRange(std::uint64_t word, char lo, char hi) noexcept {
  const std::uint64_t low = word & ~kHighBits;
  return (low + kOnes * static_cast<unsigned char>(0x80 - lo)) &
         ~(low + kOnes * static_cast<unsigned char>(0x80 - hi - 1)) & ~word & kHighBits;
}

// Whether any of the eight bytes of `word` is an ASCII upper-case letter or, with `kOrEncoded`,
// a '%' or a byte outside ASCII.
template <bool kOrEncoded>
constexpr bool wordHas(std::uint64_t word) noexcept {
  std::uint64_t hits = inRange(word, 'A', 'Z');
  if constexpr (kOrEncoded) {
    // A zero byte of the word with '%' cleared from each byte: exact as to whether there is one.
    const std::uint64_t cleared = word ^ (kOnes * '%');
    hits |= ((cleared - kOnes) & ~cleared & kHighBits) | (word & kHighBits);
  }
  return hits != 0;
}

static_assert(wordHas<false>(0x41) && wordHas<false>(std::uint64_t{'Z'} << 56));
static_assert(!wordHas<false>(0x40) && !wordHas<false>(0x5B) && !wordHas<false>(0xC1) &&
              !wordHas<false>(0x6161616161616161) && !wordHas<false>(0xFFFFFFFFFFFFFFFF));
static_assert(wordHas<true>(0x25) && !wordHas<true>(0x2600) && !wordHas<false>(0x25));
static_assert(wordHas<true>(0xC3) && wordHas<true>(std::uint64_t{0x80} << 56));

// Whether every byte of `word` is a lower-case letter, a digit, '-' or '.'.
constexpr bool wordIsName(std::uint64_t word) noexcept {
  return (inRange(word, 'a', 'z') | inRange(word, '0', '9') | inRange(word, '-', '.')) == kHighBits;
}

static_assert(wordIsName(0x2E2D3930617A7A61) && !wordIsName(0x2E2D3930617A7A41) &&
              !wordIsName(0x2E2D3930617A7A2F) && !wordIsName(0xE12D3930617A7A61));

inline std::uint64_t wordAt(const char* at) noexcept {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

#if defined(__SSE2__)
// wordHas() for sixteen bytes.
template <bool kOrEncoded>
inline bool blockHas(const char* at) noexcept {
  const byte_scan::Block block = byte_scan::load(at);
  byte_scan::Block found = byte_scan::inRange(block, 'A', 'Z');
  // The bytes' own high bits mark those outside ASCII.
  if constexpr (kOrEncoded) found = found | byte_scan::equal(block, '%') | block;
  return byte_scan::hits(found) != 0;
}

// wordIsName() for sixteen bytes.
inline bool blockIsName(const char* at) noexcept {
  const byte_scan::Block block = byte_scan::load(at);
  const byte_scan::Block good = byte_scan::inRange(block, 'a', 'z') |
                                byte_scan::inRange(block, '0', '9') |
                                byte_scan::inRange(block, '-', '.');
  return byte_scan::hits(good) == byte_scan::kAllHit;
}
#else
template <bool kOrEncoded>
inline bool blockHas(const char* at) noexcept {
  return wordHas<kOrEncoded>(wordAt(at)) || wordHas<kOrEncoded>(wordAt(at + 8));
}
inline bool blockIsName(const char* at) noexcept {
  return wordIsName(wordAt(at)) && wordIsName(wordAt(at + 8));
}
#endif

// Whether `blockHits` (sixteen bytes from a pointer) or `wordHits` (eight bytes as a word) hits
// anywhere in `data`, `size` bytes: pieces at both ends, which may overlap, cover it without a
// byte loop, and a text shorter than a word is one word, filled out with `filler` bytes.
template <typename BlockHits, typename WordHits>
[[gnu::always_inline]] inline bool anyPieceHits(const char* data, std::size_t size, char filler,
                                                BlockHits blockHits, WordHits wordHits) noexcept {
  if (size >= 16) {
    for (std::size_t i = 0; i + 16 < size; i += 16) {
      if (blockHits(data + i)) return true;
    }
    return blockHits(data + size - 16);
  }
  if (size >= 8) {
    for (std::size_t i = 0; i + 8 < size; i += 8) {
      if (wordHits(wordAt(data + i))) return true;
    }
    return wordHits(wordAt(data + size - 8));
  }
  std::uint64_t word = kOnes * static_cast<unsigned char>(filler);
  if (size >= 4) {
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, data, sizeof first);
    std::memcpy(&last, data + size - 4, sizeof last);
    word = first | std::uint64_t{last} << 32;
  } else {
    for (std::size_t i = 0; i < size; ++i) {
      word = (word << 8) | static_cast<unsigned char>(data[i]);
    }
  }
  return wordHits(word);
}

}  // namespace case_fold_detail

// Whether `text` holds an ASCII upper-case letter or, with `kOrEncoded`, a '%' or a byte outside
// ASCII: what a lookup tests before it folds (or decodes) a host, since most hosts are written in
// lower case and are then compared as they stand.
template <bool kOrEncoded = false>
[[gnu::always_inline]] inline bool hasUpperCase(std::string_view text) noexcept {
  using namespace case_fold_detail;
  return anyPieceHits(
      text.data(), text.size(), '\0', [](const char* at) { return blockHas<kOrEncoded>(at); },
      [](std::uint64_t word) { return wordHas<kOrEncoded>(word); });
}

// Whether every byte of `text` is a lower-case letter, a digit, '-' or '.', as the bytes of most
// host names are: such a name needs neither folding nor decoding, and holds no byte that a
// stricter reading refuses.
[[gnu::always_inline]] inline bool isLowerCaseName(std::string_view text) noexcept {
  using namespace case_fold_detail;
  return !anyPieceHits(
      text.data(), text.size(), 'a', [](const char* at) { return !blockIsName(at); },
      [](std::uint64_t word) { return !wordIsName(word); });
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
    ascii::lowerInto(out, text.data(), text.size());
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
