// The bypass list prepared once, so that testing a host costs the same for 5 patterns as for
// 10,000.
#ifndef HTTPPROXY_SRC_SELECTORS_BYPASS_INDEX_H
#define HTTPPROXY_SRC_SELECTORS_BYPASS_INDEX_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace foundation::httpproxy {

// The patterns of a bypass list (see matchesBypassList) in a trie of their compared texts read
// backwards. A lookup walks it from the host's last byte, so its cost grows with the host's
// length, never with the number of patterns, and it allocates nothing. It answers exactly what
// the in-order scan of findBypassPattern answers.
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
    return fewCount != 0 && scanFew(host) != kNone;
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
    std::uint32_t index = 0;   // in `list`
    std::uint32_t length = 0;  // of the compared text: the pattern, without a leading '*'
    bool suffix = false;       // matches every host ending in the text
  };
  std::array<Few, kFewPatterns> few{};
  std::size_t fewCount = 0;

  // The first of a short list's patterns that matches `host`, scanned in list order: most are
  // rejected on their ending word or length before any comparison. Inline, because a selector
  // asks on every call.
  std::size_t scanFew(std::string_view host) const noexcept {
    std::uint64_t hostEnding = 0;
    if (host.size() >= 8) {
      std::memcpy(&hostEnding, host.data() + host.size() - 8, sizeof hostEnding);
    } else {
      hostEnding = shortEnding(host);
    }
    for (std::size_t i = 0; i < fewCount; ++i) {
      const Few& entry = few[i];
      if ((hostEnding & entry.mask) != entry.ending || entry.length > host.size() ||
          (!entry.suffix && entry.length != host.size())) {
        continue;
      }
      // The ending word covered the last eight bytes; what stands before them is compared now.
      if (entry.length <= 8 || sameBeforeEnding(entry, host)) return entry.index;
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
