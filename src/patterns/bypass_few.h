// A bypass list of a few patterns, filed in small tables by the last eight bytes, the last byte
// and the length of each, so that most hosts meet no candidate at all; the candidates are tested
// in list order.
#ifndef HTTPPROXY_SRC_PATTERNS_BYPASS_FEW_H
#define HTTPPROXY_SRC_PATTERNS_BYPASS_FEW_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "patterns/byte_words.h"
#include "patterns/pattern_list.h"

namespace foundation::httpproxy {

class BypassFew {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  // Up to this many patterns are tested one after the other, which for so few is quicker than
  // any walk.
  static constexpr std::size_t kMostPatterns = 8;

  // Whether `patterns` is short enough: at most kMostPatterns that are not empty.
  static bool fits(const PatternList& patterns) noexcept;

  BypassFew() = default;
  // Files `patterns`, which must fit(); they are looked up in again by scanFew().
  explicit BypassFew(const PatternList& patterns);

  // The position of the first of `patterns` (those it was built from) that matches `host`, in
  // list order, or kNone: only the candidates are compared, and those on their ending word and
  // length before anything else. Inline, because a selector asks on every call, and the call
  // would cost more than the scan.
  [[gnu::always_inline]] std::size_t scanFew(std::string_view host,
                                             const PatternList& patterns) const noexcept {
    const std::size_t size = host.size();
    std::uint64_t hostEnding;
    unsigned candidates;
    // Most hosts have eight bytes or more: their path is laid out straight (see url_split.h).
    if (__builtin_expect(size >= 8, 1)) {
      std::memcpy(&hostEnding, host.data() + size - 8, sizeof hostEnding);
      candidates = fewByEnding[endingBucket(hostEnding)] |
                   shortFewByLastByte[static_cast<unsigned char>(host.back())];
    } else {
      hostEnding = byte_words::endingWord(host);
      candidates =
          size == 0 ? fewForEmpty : shortFewByLastByte[static_cast<unsigned char>(host.back())];
    }
    candidates &= fewByLength[std::min(size, kLongHost)];
    if (candidates == 0) return kNone;
    static_assert(kMostPatterns == 8, "the unroll count below names every entry");
#pragma GCC unroll 8
    // Every entry in turn, those that are no candidates skipped, rather than the lowest bit of
    // the mask in turn: unrolled, each entry's place is a constant, so that its words are loaded
    // while the tables are still being read instead of after them.
    for (std::size_t i = 0; i < kMostPatterns; ++i) {
      if ((candidates >> i & 1u) == 0) continue;
      const Few& entry = few[i];
      if ((hostEnding & entry.mask) != entry.ending || size - entry.length > entry.slack) {
        continue;
      }
      if (entry.length <= 8) return entry.index;
      // The ending word covered the last eight bytes; the first sixteen are compared as two
      // words, which may overlap each other and the ending, and only a longer text needs more.
      const char* const hostEnd = host.data() + size;
      std::uint64_t head;
      std::uint64_t middle;
      std::memcpy(&head, hostEnd - entry.length, sizeof head);
      std::memcpy(&middle, hostEnd - entry.middleFromEnd, sizeof middle);
      if (head == entry.head && middle == entry.middle &&
          (entry.length <= 24 || sameBeforeEnding(entry, patterns, host))) {
        return entry.index;
      }
    }
    return kNone;
  }

 private:
  // A cache line each, so that a candidate's place is a shift of its number.
  struct alignas(64) Few {
    // The last (up to) eight bytes of the compared text as endingWord() lays them out, and the
    // mask of the bytes they fill: most hosts are told apart on them alone.
    std::uint64_t ending = 0;
    std::uint64_t mask = 0;
    // For a text of more than eight bytes, its first eight bytes and the eight from
    // min(8, length - 8), in memory order: with the ending they cover a text of up to 24 bytes.
    std::uint64_t head = 0;
    std::uint64_t middle = 0;
    std::uint32_t middleFromEnd = 0;  // where `middle` starts, counted back from the text's end
    std::uint32_t index = 0;          // in `list`
    std::uint64_t length = 0;         // of the compared text: the pattern, without a leading '*'
    // How many bytes a host may have before the text: none for an exact text, any number for a
    // suffix, which then matches every host ending in the text. One unsigned comparison of the
    // host's size less `length` tests both, and a host shorter than the text too.
    std::uint64_t slack = 0;
  };
  std::array<Few, kMostPatterns> few{};
  std::size_t fewCount = 0;
  // Masks of `few`, one bit each in list order, of the patterns that may match a host; a host's
  // candidates are those in every mask it is looked up in, and usually there are none:
  // - a text of eight bytes or more, by its ending word's bucket (see endingBucket), since
  //   a host it matches ends in that very word;
  // - a shorter text, by its last byte; an empty one (a lone "*") under every byte and as the
  //   only candidates of the empty host;
  // - a text by the lengths of the hosts it can match, its own for an exact text and every one
  //   from its own for a suffix, those of kLongHost bytes or more together; past those, the
  //   length test of each candidate decides.
  static constexpr std::size_t kEndingBuckets = 64;
  static constexpr std::size_t kLongHost = 64;
  std::array<std::uint8_t, kEndingBuckets> fewByEnding{};
  std::array<std::uint8_t, 256> shortFewByLastByte{};
  std::uint8_t fewForEmpty = 0;
  std::array<std::uint8_t, kLongHost + 1> fewByLength{};

  static std::size_t endingBucket(std::uint64_t ending) noexcept {
    return static_cast<std::size_t>((ending * 0x9E3779B97F4A7C15) >> 58);
  }

  // Cold: only a pattern of more than 24 bytes gets here, once the rest has matched. So marked,
  // the registers that the call needs saved stay out of the candidates' tests.
  [[gnu::cold]] static bool sameBeforeEnding(const Few& entry, const PatternList& list,
                                             std::string_view host) noexcept;
};

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_PATTERNS_BYPASS_FEW_H
