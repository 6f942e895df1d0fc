// Comparing and reading bytes a word at a time, for the bypass list's structures.
#ifndef HTTPPROXY_SRC_PATTERNS_BYTE_WORDS_H
#define HTTPPROXY_SRC_PATTERNS_BYTE_WORDS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace foundation::httpproxy::byte_words {

template <typename Word>
inline bool sameWord(const char* a, const char* b) noexcept {
  Word x;
  Word y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x == y;
}

// Whether the `count` bytes at `a` and `b` are equal. Words at both ends of the range, which may
// overlap, cover any count without a byte loop.
inline bool sameBytes(const char* a, const char* b, std::size_t count) noexcept {
  if (count >= 8) {
    for (std::size_t i = 0; i + 8 < count; i += 8) {
      if (!sameWord<std::uint64_t>(a + i, b + i)) return false;
    }
    return sameWord<std::uint64_t>(a + count - 8, b + count - 8);
  }
  if (count >= 4) {
    return sameWord<std::uint32_t>(a, b) && sameWord<std::uint32_t>(a + count - 4, b + count - 4);
  }
  if (count >= 2) {
    return sameWord<std::uint16_t>(a, b) && sameWord<std::uint16_t>(a + count - 2, b + count - 2);
  }
  return count == 0 || *a == *b;
}

// The last eight bytes of `text` as one word, read in memory order; a shorter text fills the
// word's last bytes, and the bytes before it are zero.
inline std::uint64_t endingWord(std::string_view text) noexcept {
  std::uint64_t word;
  if (text.size() >= 8) {
    std::memcpy(&word, text.data() + text.size() - 8, sizeof word);
    return word;
  }
  // Shifted into place rather than copied through an array of bytes, which would cost every
  // selector that inlines this a call of memcpy and the stack protector's check.
  word = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t at = 8 - text.size() + i;  // the byte's place in memory
    const std::size_t shift = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 8 * (7 - at) : 8 * at;
    word |= std::uint64_t{static_cast<unsigned char>(text[i])} << shift;
  }
  return word;
}

// The eight bytes at `bytes` as a number, the last of them highest, whatever the machine's byte
// order.
inline std::uint64_t lastHighWord(const char* bytes) noexcept {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) word = __builtin_bswap64(word);
  return word;
}

// How many bytes of `text` are `byte`, eight at a time: a byte loop over a list of megabytes costs
// a few instructions a byte. In each word, a byte equal to `byte` becomes zero, and its high bit
// alone is then set by adding 0x7F to each byte's low seven bits, which carries into no other.
inline std::size_t countByte(std::string_view text, char byte) noexcept {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const std::uint64_t pattern = 0x0101010101010101ull * static_cast<unsigned char>(byte);
  std::size_t count = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    const std::uint64_t x = word ^ pattern;
    const std::uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
    // The high bits summed by a multiplication: the baseline x86-64 has no popcount instruction.
    count += static_cast<std::size_t>((zero >> 7) * 0x0101010101010101ull >> 56);
  }
  for (; i < text.size(); ++i) {
    if (text[i] == byte) ++count;
  }
  return count;
}

}  // namespace foundation::httpproxy::byte_words

#endif  // HTTPPROXY_SRC_PATTERNS_BYTE_WORDS_H
