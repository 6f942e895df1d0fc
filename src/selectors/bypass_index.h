// The bypass list prepared once, so that testing a host costs the same for 5 patterns as for
// 10,000.
#ifndef HTTPPROXY_SRC_SELECTORS_BYPASS_INDEX_H
#define HTTPPROXY_SRC_SELECTORS_BYPASS_INDEX_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace foundation::httpproxy {

// The patterns of a bypass list (see matchesBypassList), prepared for lookups that allocate
// nothing: a list of up to eight is filed in small tables that leave most hosts without a single
// candidate, and a longer one goes into a trie of the compared texts read backwards, which a
// lookup walks from the host's last byte, so that its cost grows with the host's length, never
// with the number of patterns. Either answers exactly what the in-order scan of
// findBypassPattern answers.
class BypassIndex {
 public:
  // An index that matches no host.
  BypassIndex();
  // Takes the patterns over, in order; empty ones are kept but never match.
  explicit BypassIndex(std::vector<std::string> patterns);

  // The patterns as given.
  const std::vector<std::string>& patterns() const noexcept { return list; }
  // Whether any pattern matches `host`.
  bool matches(std::string_view host) const noexcept {
    if (!nodes.empty()) return firstMatch(host, true) != kNone;
    return scanFew(host) != kNone;
  }
  // The first pattern in list order that matches `host`, or null when none does.
  const std::string* find(std::string_view host) const noexcept;

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  struct Node {
    // A pattern whose last `depth` bytes spell the way here; an index rather than a view, so
    // that copies of the index stay valid.
    std::size_t pattern = kNone;
    std::size_t depth = 0;       // bytes from the end of the host
    std::size_t suffix = kNone;  // first pattern that matches any host ending here
    std::size_t exact = kNone;   // first pattern that matches only a host of exactly `depth` bytes
    std::size_t parent = kNone;
    std::size_t firstEdge = 0;
    std::size_t edgeCount = 0;
  };
  struct Edge {
    unsigned char byte;  // the child's first byte, seen from the end
    std::size_t node;
  };

  std::size_t firstMatch(std::string_view host, bool anyWillDo) const noexcept;

  // Up to this many patterns are tested one after the other, which for so few is quicker than
  // any walk; the trie is built only for longer lists (and `nodes` stays empty otherwise).
  static constexpr std::size_t kFewPatterns = 8;
  struct Few {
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
    std::uint32_t length = 0;         // of the compared text: the pattern, without a leading '*'
    bool suffix = false;              // matches every host ending in the text
  };
  std::array<Few, kFewPatterns> few{};
  std::size_t fewCount = 0;
  // Masks of `few`, one bit each in list order, of the patterns that may match a host; a host's
  // candidates are those in every mask it is looked up in, and usually there are none:
  // - a text of eight bytes or more, by its ending word's bucket (see endingBucket), since
  //   a host it matches ends in that very word;
  // - a shorter text, by its last byte; an empty one (a lone "*") under every byte and as the
  //   only candidates of the empty host;
  // - an exact text by its length, those of kLongHost bytes or more together; a suffix text is
  //   left to the length test of each candidate.
  static constexpr std::size_t kEndingBuckets = 64;
  static constexpr std::size_t kLongHost = 64;
  std::array<std::uint8_t, kEndingBuckets> fewByEnding{};
  std::array<std::uint8_t, 256> shortFewByLastByte{};
  std::uint8_t fewForEmpty = 0;
  std::array<std::uint8_t, kLongHost + 1> exactFewByLength{};
  std::uint8_t suffixFew = 0;

  static std::size_t endingBucket(std::uint64_t ending) noexcept {
    return static_cast<std::size_t>((ending * 0x9E3779B97F4A7C15) >> 58);
  }

  // The first of a short list's patterns that matches `host`, in list order: only the candidates
  // are compared, and those on their ending word and length before anything else. Inline,
  // because a selector asks on every call.
  std::size_t scanFew(std::string_view host) const noexcept {
    const std::size_t size = host.size();
    std::uint64_t hostEnding;
    unsigned candidates;
    if (size >= 8) {
      std::memcpy(&hostEnding, host.data() + size - 8, sizeof hostEnding);
      candidates = fewByEnding[endingBucket(hostEnding)] |
                   shortFewByLastByte[static_cast<unsigned char>(host.back())];
    } else {
      hostEnding = shortEnding(host);
      candidates =
          size == 0 ? fewForEmpty : shortFewByLastByte[static_cast<unsigned char>(host.back())];
    }
    candidates &= static_cast<unsigned>(exactFewByLength[std::min(size, kLongHost)] | suffixFew);
    while (candidates != 0) {
      const Few& entry = few[static_cast<std::size_t>(__builtin_ctz(candidates))];
      candidates &= candidates - 1;
      if ((hostEnding & entry.mask) != entry.ending || entry.length > size ||
          (!entry.suffix && entry.length != size)) {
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
          (entry.length <= 24 || sameBeforeEnding(entry, host))) {
        return entry.index;
      }
    }
    return kNone;
  }
  static std::uint64_t shortEnding(std::string_view text) noexcept;
  bool sameBeforeEnding(const Few& entry, std::string_view host) const noexcept;

  std::vector<std::string> list;
  std::vector<Node> nodes;  // nodes[0] is the root, the empty end of every host; none for few
  std::vector<Edge> edges;  // each node's children, ordered by byte
  // The root's children by byte, 0 for none (the root is no one's child).
  std::vector<std::uint32_t> rootChildren;  // 256 entries, for the trie only
};

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_SELECTORS_BYPASS_INDEX_H
