/*
 * Finds how far text can be copied unchanged and classifies what stops the copying. plainRunEnd
 * narrows its search from sixteen-byte blocks, where SSE2 is available, to eight-byte words and
 * then single bytes, and returns the index of the first byte that needs attention. A caller can
 * measure a non-ASCII sequence there with utf8SequenceLength, pass a valid one to
 * isControlOrFormat, and build escapes from shortEscape or appendHexEscape. No state is kept
 * between calls.
 */
#include "text_scan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstring>

namespace foundation::httpproxy::tool {

namespace {

// Whether all eight bytes at `bytes` are printable ASCII (and neither '"' nor '\\' when `quoted`),
// tested at once: (w - n...n) & ~w marks a byte below n, (w + 1...1) | w one from 0x7f up, and
// a zero byte in w ^ c...c a byte equal to c.
bool allPlain(const char* bytes, bool quoted) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t highs = 0x8080808080808080;
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  // A borrow or carry can spill into the next byte only from a byte that is itself marked, so a
  // false mark never appears without a true one. The answer is exact for the word as a whole, but
  // the marks cannot tell which byte failed.
  std::uint64_t marks = ((word - ones * 0x20) & ~word) | (word + ones) | word;
  if (quoted) {
    for (const char special : {'"', '\\'}) {
      const std::uint64_t equal = word ^ (ones * static_cast<unsigned char>(special));
      marks |= (equal - ones) & ~equal;
    }
  }
  return (marks & highs) == 0;
}

}  // namespace

Utf8Start utf8Start(std::string_view text) noexcept {
  const auto lead = static_cast<unsigned char>(text[0]);
  Utf8Start start;
  unsigned char low = 0x80, high = 0xbf;  // the valid range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    start.expected = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    start.expected = 3;
    // e0 80 80 would be an overlong form and ed a0 80 the surrogate U+D800, so both stop with
    // valid at 1.
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    start.expected = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return start;
  }
  start.valid = 1;
  // The byte that fails is not counted: e2 82 at the end of the text gives expected 3 and valid 2.
  while (start.valid < start.expected && start.valid < text.size()) {
    const auto byte = static_cast<unsigned char>(text[start.valid]);
    if (byte < (start.valid == 1 ? low : 0x80) || byte > (start.valid == 1 ? high : 0xbf)) break;
    ++start.valid;
  }
  return start;
}

std::size_t utf8SequenceLength(std::string_view text) noexcept {
  const Utf8Start start = utf8Start(text);
  return start.expected != 0 && start.valid == start.expected ? start.expected : 0;
}

const char* shortEscape(unsigned char byte) noexcept {
  switch (byte) {
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    default:
      return nullptr;
  }
}

void appendHexEscape(std::string& out, std::string_view prefix, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += prefix;
  out += kHex[byte >> 4];
  out += kHex[byte & 0xf];
}

std::size_t plainRunEnd(std::string_view text, std::size_t from, bool quoted,
                        bool deleteIsPlain) noexcept {
  std::size_t plain = from;
#if defined(__SSE2__)
  // Sixteen bytes at a time: compared as signed bytes, every byte from 0x80 is below 0x20 too.
  for (; plain + 16 <= text.size(); plain += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + plain));
    __m128i marks = _mm_cmplt_epi8(block, _mm_set1_epi8(0x20));
    if (!deleteIsPlain) marks = _mm_or_si128(marks, _mm_cmpeq_epi8(block, _mm_set1_epi8(0x7f)));
    if (quoted) {
      marks = _mm_or_si128(marks, _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                                               _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))));
    }
    // Bit k of the mask stands for byte k of the block, so the lowest set bit is the first byte to
    // stop at: 0x0028 gives plain + 3. Zero is ruled out first because __builtin_ctz is undefined
    // for it.
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(marks));
    if (found != 0) return plain + static_cast<std::size_t>(__builtin_ctz(found));
  }
#endif
  // allPlain rejects 0x7f even when deleteIsPlain, and does not say where it failed; the byte loop
  // below settles both.
  while (plain + sizeof(std::uint64_t) <= text.size() && allPlain(text.data() + plain, quoted)) {
    plain += sizeof(std::uint64_t);
  }
  const unsigned char last = deleteIsPlain ? 0x7f : 0x7e;
  while (plain < text.size()) {
    const auto byte = static_cast<unsigned char>(text[plain]);
    if (byte < 0x20 || byte > last || (quoted && (byte == '"' || byte == '\\'))) break;
    ++plain;
  }
  return plain;
}

bool isControlOrFormat(std::string_view sequence) noexcept {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(sequence[k]); };
  if (sequence.size() == 2) return at(0) == 0xc2 && at(1) < 0xa0;
  if (sequence.size() != 3) return false;
  if (at(0) == 0xe2 && at(1) == 0x80) {
    // The last byte carries the low six bits, so U+202E arrives as e2 80 ae.
    return (at(2) >= 0x8b && at(2) <= 0x8f) || (at(2) >= 0xaa && at(2) <= 0xae);
  }
  if (at(0) == 0xe2 && at(1) == 0x81) return at(2) >= 0xa6 && at(2) <= 0xa9;
  return at(0) == 0xef && at(1) == 0xbb && at(2) == 0xbf;
}

}  // namespace foundation::httpproxy::tool
