// A longer bypass list as a compacted trie of the patterns' compared texts read backwards, which
// a lookup walks from the host's last byte: its cost grows with the host's length, never with the
// number of patterns.
#ifndef HTTPPROXY_SRC_PATTERNS_BYPASS_TRIE_H
#define HTTPPROXY_SRC_PATTERNS_BYPASS_TRIE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "patterns/pattern_list.h"

namespace foundation::httpproxy {

class BypassTrie {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  BypassTrie() = default;
  // The trie of `patterns`, which it indexes into: they must outlive it, unchanged, and be handed
  // to every lookup. Throws std::length_error for a list or pattern too long for 32-bit
  // positions, and std::bad_alloc.
  explicit BypassTrie(const PatternList& patterns);

  // The position of the first of `patterns` that matches `host`, in list order, or kNone; with
  // `anyWillDo`, of any one that matches, which may stop earlier.
  std::size_t firstMatch(std::string_view host, const PatternList& patterns,
                         bool anyWillDo) const noexcept;

 private:
  // Positions are 32 bits wide: a list that fits in one environment variable has far fewer
  // patterns and nodes, and half-width fields halve what a long list costs to hold.
  static constexpr std::uint32_t kNoPattern = UINT32_MAX;
  struct Node {
    // Where, in the patterns' buffer, a pattern whose last `depth` bytes spell the way here
    // ends; an offset rather than a pointer, so that copies of the index stay valid, and rather
    // than the pattern's position, which a lookup would have to turn into a place.
    std::uint32_t textEnd = 0;
    std::uint32_t depth = 0;            // bytes from the end of the host
    std::uint32_t suffix = kNoPattern;  // first pattern that matches any host ending here
    std::uint32_t exact = kNoPattern;   // first pattern that matches only a host of `depth` bytes
    // Its children, side by side from `firstChild`, ordered by byte.
    std::uint32_t firstChild = 0;
    std::uint32_t childCount = 0;
  };
  std::vector<Node> nodes;  // nodes[0] is the root, the empty end of every host
  // The first byte, seen from the end, of the edge into each node: a node's children's bytes,
  // side by side for a scan, apart from the nodes; then eight bytes of padding.
  std::vector<unsigned char> edgeBytes;
  // The root's children by byte, 0 for none (the root is no one's child).
  std::vector<std::uint32_t> rootChildren;  // 256 entries
};

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_PATTERNS_BYPASS_TRIE_H
