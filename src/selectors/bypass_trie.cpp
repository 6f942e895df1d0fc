#include "selectors/bypass_trie.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "selectors/byte_words.h"

namespace foundation::httpproxy {

namespace {

// The byte `k` places from the end of `text`.
unsigned char fromEnd(std::string_view text, std::size_t k) {
  return static_cast<unsigned char>(text[text.size() - 1 - k]);
}

// One pattern to file; small, since sorting moves it about.
struct Entry {
  // The part of the pattern compared with the host's end, reversed: keys sort as the texts'
  // endings do.
  std::string_view key;
  std::uint32_t index;  // position in the list
  bool suffix;          // matches every host ending in the text, not only the host equal to it
};

// The byte of `entry`'s key at `depth`, or -1 where the key ends before it: a shorter key sorts
// first.
int byteAt(const Entry& entry, std::size_t depth) {
  return depth < entry.key.size() ? static_cast<unsigned char>(entry.key[depth]) : -1;
}

// Sorts entries[begin, end), whose keys agree on their first `depth` bytes, by key and, for
// equal keys, by index: a three-way radix quicksort on the byte at `depth` (Bentley and
// Sedgewick), since the keys of a long list share long endings that a comparison sort would
// compare again and again from their first byte. Small ranges are a comparison sort.
void sortByKey(std::vector<Entry>& entries, std::size_t begin, std::size_t end, std::size_t depth) {
  while (end - begin > 1) {
    if (end - begin < 8) {
      std::sort(entries.begin() + static_cast<std::ptrdiff_t>(begin),
                entries.begin() + static_cast<std::ptrdiff_t>(end),
                [depth](const Entry& a, const Entry& b) {
                  const int order = a.key.substr(depth).compare(b.key.substr(depth));
                  return order != 0 ? order < 0 : a.index < b.index;
                });
      return;
    }
    const int pivot = byteAt(entries[begin + (end - begin) / 2], depth);
    // [begin, less) below the pivot, [less, i) equal, [greater, end) above.
    std::size_t less = begin;
    std::size_t i = begin;
    std::size_t greater = end;
    while (i < greater) {
      const int byte = byteAt(entries[i], depth);
      if (byte < pivot) {
        std::swap(entries[less++], entries[i++]);
      } else if (byte > pivot) {
        std::swap(entries[i], entries[--greater]);
      } else {
        ++i;
      }
    }
    sortByKey(entries, begin, less, depth);
    sortByKey(entries, greater, end, depth);
    if (pivot < 0) {
      // Equal keys: by index.
      std::sort(entries.begin() + static_cast<std::ptrdiff_t>(less),
                entries.begin() + static_cast<std::ptrdiff_t>(greater),
                [](const Entry& a, const Entry& b) { return a.index < b.index; });
      return;
    }
    begin = less;
    end = greater;
    ++depth;
  }
}

}  // namespace

BypassTrie::BypassTrie(const PatternList& patterns) {
  // Nodes number at most twice the patterns; a list past what 32-bit positions hold (billions of
  // patterns, or one of 4 GB) is refused as too long, never indexed in part.
  if (patterns.size() >= kNoPattern / 2) throw std::length_error("bypass list too long");
  // Sorting by the endings compares reversed copies: the endings of a long list share many
  // bytes (".corp.example"), which are then read front to back. The copies live in one buffer for
  // the build alone.
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < patterns.size(); ++i) bytes += patterns[i].size();
  std::string reversed(bytes, '\0');
  std::vector<Entry> entries;
  entries.reserve(patterns.size());
  std::size_t filled = 0;
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    const std::string_view pattern = patterns[i];
    if (pattern.empty()) continue;
    const bool star = pattern.front() == '*';
    const std::string_view text = star ? pattern.substr(1) : pattern;
    std::reverse_copy(text.begin(), text.end(), reversed.data() + filled);
    entries.push_back({std::string_view(reversed).substr(filled, text.size()),
                       static_cast<std::uint32_t>(i), star || pattern.front() == '.'});
    filled += text.size();
  }
  sortByKey(entries, 0, entries.size(), 0);

  // A compacted trie built from the sorted texts in one pass: `last` is the node of the previous
  // text, and each new text branches off the way up from it where their endings part. Parents
  // are needed only here.
  std::vector<std::uint32_t> parents(1, 0);
  nodes.emplace_back();
  std::uint32_t last = 0;
  std::string_view previous;  // the previous entry's key
  const auto add = [&](std::size_t pattern, std::size_t depth, std::uint32_t parent) {
    Node node;
    node.pattern = static_cast<std::uint32_t>(pattern);
    node.depth = static_cast<std::uint32_t>(depth);
    nodes.push_back(node);
    parents.push_back(parent);
    return static_cast<std::uint32_t>(nodes.size() - 1);
  };
  for (const Entry& entry : entries) {
    const std::size_t common = static_cast<std::size_t>(
        std::mismatch(previous.begin(), previous.end(), entry.key.begin(), entry.key.end()).first -
        previous.begin());
    std::uint32_t cut = 0;
    while (nodes[last].depth > common) {
      cut = last;
      last = parents[last];
    }
    if (nodes[last].depth < common) {
      // The new text leaves the edge towards `cut` part-way: a node at the parting point takes
      // that edge's place.
      const std::uint32_t split = add(entry.index, common, last);
      parents[cut] = split;
      last = split;
    }
    if (nodes[last].depth < entry.key.size()) last = add(entry.index, entry.key.size(), last);
    // Equal texts are sorted by position, so the first one seen of each kind is the first in the
    // patterns.
    Node& end = nodes[last];
    std::uint32_t& first = entry.suffix ? end.suffix : end.exact;
    if (first == kNoPattern) first = entry.index;
    previous = entry.key;
  }
  nodes.shrink_to_fit();

  // Every parent's children were created in the order of their first byte, since the texts came
  // sorted (a split node takes over the place and byte of the child it cut). Placing them by
  // node number therefore orders each node's edges without a sort.
  for (std::size_t i = 1; i < nodes.size(); ++i) ++nodes[parents[i]].edgeCount;
  std::uint32_t next = 0;
  for (Node& node : nodes) {
    node.firstEdge = next;
    next += node.edgeCount;
    node.edgeCount = 0;
  }
  edgeBytes.resize(nodes.size() - 1);
  edgeNodes.resize(nodes.size() - 1);
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    Node& owner = nodes[parents[i]];
    const std::uint32_t at = owner.firstEdge + owner.edgeCount++;
    edgeBytes[at] = fromEnd(patterns[nodes[i].pattern], owner.depth);
    edgeNodes[at] = static_cast<std::uint32_t>(i);
  }
  rootChildren.assign(256, 0);
  for (std::size_t i = 0; i < nodes.front().edgeCount; ++i)
    rootChildren[edgeBytes[i]] = edgeNodes[i];
}

std::size_t BypassTrie::firstMatch(std::string_view host, const PatternList& patterns,
                                   bool anyWillDo) const noexcept {
  const char* const hostEnd = host.data() + host.size();
  if (nodes.empty()) return kNone;
  std::uint32_t best = kNoPattern;
  const auto found = [&best] { return best == kNoPattern ? kNone : std::size_t{best}; };
  const Node* node = nodes.data();
  while (true) {
    if (node->suffix < best) {
      best = node->suffix;
      if (anyWillDo) return found();
    }
    const std::size_t depth = node->depth;
    if (depth == host.size()) {
      best = std::min(best, node->exact);
      return found();
    }
    const auto next = static_cast<unsigned char>(hostEnd[-1 - static_cast<std::ptrdiff_t>(depth)]);
    std::uint32_t childIndex;
    if (node == nodes.data()) {
      // Every lookup starts at the root, and most end there: its children are looked up by byte.
      childIndex = rootChildren[next];
      if (childIndex == 0) return found();
    } else {
      // Other nodes have a handful of children: a scan beats a binary search.
      const unsigned char* const first = edgeBytes.data() + node->firstEdge;
      const unsigned char* const last = first + node->edgeCount;
      const unsigned char* edge = first;
      if (node->edgeCount > 16) {
        edge = std::lower_bound(first, last, next);
      } else {
        while (edge != last && *edge < next) ++edge;
      }
      if (edge == last || *edge != next) return found();
      childIndex = edgeNodes[node->firstEdge + static_cast<std::size_t>(edge - first)];
    }
    const Node& child = nodes[childIndex];
    if (child.depth > host.size()) return found();
    // The rest of the edge, compared front to back, eight bytes at a time: the same bytes as read
    // from the end. A pattern's compared text is its end, so the pattern itself can be read.
    const std::string_view spelled = patterns[child.pattern];
    if (!byte_words::sameBytes(spelled.data() + spelled.size() - child.depth, hostEnd - child.depth,
                               child.depth - depth - 1)) {
      return found();
    }
    node = &child;
  }
}

}  // namespace foundation::httpproxy
