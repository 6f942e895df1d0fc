// A longer bypass list as a compacted trie of the patterns' compared texts read backwards, which
// a lookup walks from the host's last byte: its cost grows with the host's length, never with the
// number of patterns.
#ifndef HTTPPROXY_SRC_SELECTORS_BYPASS_TRIE_H
#define HTTPPROXY_SRC_SELECTORS_BYPASS_TRIE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace foundation::httpproxy {

class BypassTrie {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  BypassTrie() = default;
  // The trie of `patterns`, which it indexes into: they must outlive it, unchanged, and be handed
  // to every lookup.
  explicit BypassTrie(const std::vector<std::string>& patterns);

  // The position of the first of `patterns` that matches `host`, in list order, or kNone; with
  // `anyWillDo`, of any one that matches, which may stop earlier.
  std::size_t firstMatch(std::string_view host, const std::vector<std::string>& patterns,
                         bool anyWillDo) const noexcept;

 private:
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

  std::vector<Node> nodes;  // nodes[0] is the root, the empty end of every host
  std::vector<Edge> edges;  // each node's children, ordered by byte
  // The root's children by byte, 0 for none (the root is no one's child).
  std::vector<std::uint32_t> rootChildren;  // 256 entries
};

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_SELECTORS_BYPASS_TRIE_H
