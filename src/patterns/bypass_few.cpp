/*
 * Turns a pattern list into the tables that scanFew() reads, and finishes its comparison for long
 * texts. The constructor gives each non-empty pattern the next entry and one bit, set both in a
 * table for its ending and in fewByLength; a host is tested against an entry only if both lookups
 * yield its bit. fits() must have held first, as the constructor checks no bounds.
 */
#include "patterns/bypass_few.h"

#include <cstdint>

namespace foundation::httpproxy {

bool BypassFew::fits(const PatternList& patterns) noexcept {
  std::size_t used = 0;
  std::size_t longest = 0;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    used += !patterns[i].empty();
    longest = std::max(longest, patterns[i].size());
  }
  // Empty patterns take no entry, so they don't count; the length limit keeps middleFromEnd within
  // 32 bits.
  return used <= kMostPatterns && longest <= UINT32_MAX;
}

BypassFew::BypassFew(const PatternList& patterns) {
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    const std::string_view pattern = patterns[i];
    if (pattern.empty()) continue;
    const bool star = pattern.front() == '*';
    Few& entry = few[fewCount++];
    entry.index = static_cast<std::uint32_t>(i);
    // A star is dropped but a leading dot stays: "*.a.com" and ".a.com" both give six bytes.
    entry.length = pattern.size() - star;
    const bool suffix = star || pattern.front() == '.';
    entry.slack = suffix ? PTRDIFF_MAX : 0;  // no view is longer
    const std::size_t filled = std::min<std::size_t>(entry.length, 8);
    entry.ending = byte_words::endingWord(std::string_view(pattern).substr(star));
    entry.mask =
        filled == 8 ? ~std::uint64_t{0} : byte_words::endingWord(std::string(filled, '\xff'));
    if (entry.length > 8) {
      const std::string_view text = std::string_view(pattern).substr(star);
      // For 12 bytes, middle is 4 and middleFromEnd 8, so the words overlap; for 30 they are 8 and
      // 22, leaving six bytes to sameBeforeEnding().
      const std::size_t middle = std::min<std::size_t>(8, entry.length - 8);
      std::memcpy(&entry.head, text.data(), sizeof entry.head);
      std::memcpy(&entry.middle, text.data() + middle, sizeof entry.middle);
      entry.middleFromEnd = static_cast<std::uint32_t>(entry.length - middle);
    }
    const auto bit = static_cast<std::uint8_t>(1u << (fewCount - 1));
    if (entry.length >= 8) {
      fewByEnding[endingBucket(entry.ending)] |= bit;
    } else if (entry.length == 0) {
      fewForEmpty |= bit;
      for (std::uint8_t& candidates : shortFewByLastByte) candidates |= bit;
    } else {
      shortFewByLastByte[static_cast<unsigned char>(pattern.back())] |= bit;
    }
    if (suffix) {
      // A suffix longer than kLongHost still sets the last slot.
      for (std::size_t size = std::min<std::size_t>(entry.length, kLongHost); size <= kLongHost;
           ++size) {
        fewByLength[size] |= bit;
      }
    } else {
      fewByLength[std::min<std::size_t>(entry.length, kLongHost)] |= bit;
    }
  }
}

bool BypassFew::sameBeforeEnding(const Few& entry, const PatternList& list,
                                 std::string_view host) noexcept {
  const std::string_view pattern = list[entry.index];
  // The first sixteen bytes and the last eight are compared already.
  return byte_words::sameBytes(pattern.data() + pattern.size() - entry.length + 16,
                               host.data() + host.size() - entry.length + 16, entry.length - 24);
}

}  // namespace foundation::httpproxy
