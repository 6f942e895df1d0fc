// Testing sixteen bytes at a time: the library's one use of SSE2, which every x86-64 processor
// has, for the scans that most texts pass through whole (a URL's authority, a host's letters).
// Each test gives one bit per byte of a block, so a scan finds the first hit with a count of
// trailing zeros. Where SSE2 is missing, kAvailable is false and the callers take their own
// plain loops, which are the reference that the unit tests hold these to.
#ifndef HTTPPROXY_SRC_PARSING_BYTE_SCAN_H
#define HTTPPROXY_SRC_PARSING_BYTE_SCAN_H

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace foundation::httpproxy::byte_scan {

constexpr unsigned kBlockSize = 16;

#if defined(__SSE2__)
constexpr bool kAvailable = true;

// Sixteen bytes, each of them all ones where a test holds and zero where it does not, once
// tested.
struct Block {
  __m128i bytes;
};

inline Block load(const char* at) noexcept {
  return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))};
}
inline Block none() noexcept { return {_mm_setzero_si128()}; }
inline Block operator|(Block a, Block b) noexcept { return {_mm_or_si128(a.bytes, b.bytes)}; }

// The bytes equal to `c`.
inline Block equal(Block block, char c) noexcept {
  return {_mm_cmpeq_epi8(block.bytes, _mm_set1_epi8(c))};
}
// The bytes that equal `c` once `bits` are set in them: one test for two bytes that differ in
// those bits alone ('/' and '?' differ in bit 4).
inline Block equalWith(Block block, char bits, char c) noexcept {
  return {_mm_cmpeq_epi8(_mm_or_si128(block.bytes, _mm_set1_epi8(bits)), _mm_set1_epi8(c))};
}
// The bytes from `lo` to `hi` (both below 0x80): each is moved to the bottom of the signed range,
// where one comparison tells it.
inline Block inRange(Block block, char lo, char hi) noexcept {
  const __m128i moved = _mm_add_epi8(block.bytes, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
  return {_mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(-128 + (hi - lo + 1))))};
}
// One bit per byte, the first byte lowest.
inline unsigned hits(Block block) noexcept {
  return static_cast<unsigned>(_mm_movemask_epi8(block.bytes));
}
constexpr unsigned kAllHit = 0xFFFF;
#else
constexpr bool kAvailable = false;
#endif

}  // namespace foundation::httpproxy::byte_scan

#endif  // HTTPPROXY_SRC_PARSING_BYTE_SCAN_H
