#include "selectors/bypass_index.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace foundation::httpproxy {

namespace {

// The byte `k` places from the end of `text`.
unsigned char fromEnd(std::string_view text, std::size_t k) {
  return static_cast<unsigned char>(text[text.size() - 1 - k]);
}

// Orders texts as their reversed forms would sort, so that texts sharing an ending stand
// together and a shorter ending comes before the texts that extend it.
bool endsBefore(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t k = 0; k < common; ++k) {
    if (fromEnd(a, k) != fromEnd(b, k)) return fromEnd(a, k) < fromEnd(b, k);
  }
  return a.size() < b.size();
}

std::size_t commonEnding(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  std::size_t k = 0;
  while (k < common && fromEnd(a, k) == fromEnd(b, k)) ++k;
  return k;
}

template <typename Word>
bool sameWord(const char* a, const char* b) {
  Word x;
  Word y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x == y;
}

// Whether the `count` bytes at `a` and `b` are equal. Words at both ends of the range, which may
// overlap, cover any count without a byte loop.
inline bool sameBytes(const char* a, const char* b, std::size_t count) {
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
inline std::uint64_t endingWord(std::string_view text) {
  std::uint64_t word;
  if (text.size() >= 8) {
    std::memcpy(&word, text.data() + text.size() - 8, sizeof word);
    return word;
  }
  char bytes[8] = {};
  for (std::size_t i = 0; i < text.size(); ++i) bytes[8 - text.size() + i] = text[i];
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

struct Entry {
  std::string_view text;  // the part of the pattern compared with the host's end
  bool suffix;            // matches every host ending in `text`, not only the host equal to it
  std::size_t index;      // position in the list
};

}  // namespace

BypassIndex::BypassIndex() = default;

BypassIndex::BypassIndex(std::vector<std::string> patterns) : list(std::move(patterns)) {
  std::size_t used = 0;
  std::size_t longest = 0;
  for (const std::string& pattern : list) {
    used += !pattern.empty();
    longest = std::max(longest, pattern.size());
  }
  if (used <= kFewPatterns && longest <= UINT32_MAX) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string& pattern = list[i];
      if (pattern.empty()) continue;
      const bool star = pattern.front() == '*';
      Few& entry = few[fewCount++];
      entry.index = static_cast<std::uint32_t>(i);
      entry.length = static_cast<std::uint32_t>(pattern.size() - star);
      entry.suffix = star || pattern.front() == '.';
      const std::size_t filled = std::min<std::size_t>(entry.length, 8);
      entry.ending = endingWord(std::string_view(pattern).substr(star));
      entry.mask = filled == 8 ? ~std::uint64_t{0} : endingWord(std::string(filled, '\xff'));
      if (entry.length > 8) {
        const std::string_view text = std::string_view(pattern).substr(star);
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
      if (entry.suffix) {
        suffixFew |= bit;
      } else {
        exactFewByLength[std::min<std::size_t>(entry.length, kLongHost)] |= bit;
      }
    }
    return;
  }

  std::vector<Entry> entries;
  entries.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string_view pattern = list[i];
    if (pattern.empty()) continue;
    if (pattern.front() == '*') {
      entries.push_back({pattern.substr(1), true, i});
    } else {
      entries.push_back({pattern, pattern.front() == '.', i});
    }
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.text != b.text) return endsBefore(a.text, b.text);
    return a.index < b.index;
  });

  // A compacted trie built from the sorted texts in one pass: `last` is the node of the previous
  // text, and each new text branches off the way up from it where their endings part.
  nodes.reserve(2 * entries.size() + 1);
  nodes.emplace_back();
  std::size_t last = 0;
  std::string_view previous;
  for (const Entry& entry : entries) {
    const std::size_t common = commonEnding(previous, entry.text);
    std::size_t cut = kNone;
    while (nodes[last].depth > common) {
      cut = last;
      last = nodes[last].parent;
    }
    if (nodes[last].depth < common) {
      // The new text leaves the edge towards `cut` part-way: a node at the parting point takes
      // that edge's place.
      Node split;
      split.pattern = entry.index;
      split.depth = common;
      split.parent = last;
      nodes.push_back(split);
      last = nodes.size() - 1;
      nodes[cut].parent = last;
    }
    if (nodes[last].depth < entry.text.size()) {
      Node leaf;
      leaf.pattern = entry.index;
      leaf.depth = entry.text.size();
      leaf.parent = last;
      nodes.push_back(leaf);
      last = nodes.size() - 1;
    }
    // Equal texts are sorted by position, so the first one seen of each kind is the first in the
    // list.
    Node& end = nodes[last];
    std::size_t& first = entry.suffix ? end.suffix : end.exact;
    if (first == kNone) first = entry.index;
    previous = entry.text;
  }

  // Every parent's children were created in the order of their first byte, since the texts came
  // sorted (a split node takes over the place and byte of the child it cut). Placing them by
  // node number therefore orders each node's edges without a sort.
  for (std::size_t i = 1; i < nodes.size(); ++i) ++nodes[nodes[i].parent].edgeCount;
  std::size_t next = 0;
  for (Node& node : nodes) {
    node.firstEdge = next;
    next += node.edgeCount;
    node.edgeCount = 0;
  }
  edges.resize(nodes.size() - 1);
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    Node& owner = nodes[nodes[i].parent];
    edges[owner.firstEdge + owner.edgeCount++] = {fromEnd(list[nodes[i].pattern], owner.depth), i};
  }
  rootChildren.assign(256, 0);
  for (std::size_t i = 0; i < nodes.front().edgeCount; ++i) {
    rootChildren[edges[i].byte] = static_cast<std::uint32_t>(edges[i].node);
  }
}

std::uint64_t BypassIndex::shortEnding(std::string_view text) noexcept { return endingWord(text); }

bool BypassIndex::sameBeforeEnding(const Few& entry, std::string_view host) const noexcept {
  const std::string& pattern = list[entry.index];
  // The first sixteen bytes and the last eight are compared already.
  return sameBytes(pattern.data() + pattern.size() - entry.length + 16,
                   host.data() + host.size() - entry.length + 16, entry.length - 24);
}

std::size_t BypassIndex::firstMatch(std::string_view host, bool anyWillDo) const noexcept {
  const char* const hostEnd = host.data() + host.size();
  if (nodes.empty()) return scanFew(host);
  std::size_t best = kNone;
  const Node* node = nodes.data();
  while (true) {
    if (node->suffix < best) {
      best = node->suffix;
      if (anyWillDo) return best;
    }
    const std::size_t depth = node->depth;
    if (depth == host.size()) return std::min(best, node->exact);
    const auto next = static_cast<unsigned char>(hostEnd[-1 - static_cast<std::ptrdiff_t>(depth)]);
    std::size_t childIndex;
    if (node == nodes.data()) {
      // Every lookup starts at the root, and most end there: its children are looked up by byte.
      childIndex = rootChildren[next];
      if (childIndex == 0) return best;
    } else {
      // Other nodes have a handful of children: a scan beats a binary search.
      const Edge* edge = edges.data() + node->firstEdge;
      const Edge* const last = edge + node->edgeCount;
      if (node->edgeCount > 16) {
        edge = std::lower_bound(edge, last, next,
                                [](const Edge& e, unsigned char byte) { return e.byte < byte; });
      } else {
        while (edge != last && edge->byte < next) ++edge;
      }
      if (edge == last || edge->byte != next) return best;
      childIndex = edge->node;
    }
    const Node& child = nodes[childIndex];
    if (child.depth > host.size()) return best;
    // The rest of the edge, compared front to back, eight bytes at a time: the same bytes as read
    // from the end. A pattern's compared text is its end, so the pattern itself can be read.
    const std::string& spelled = list[child.pattern];
    if (!sameBytes(spelled.data() + spelled.size() - child.depth, hostEnd - child.depth,
                   child.depth - depth - 1)) {
      return best;
    }
    node = &child;
  }
}

const std::string* BypassIndex::find(std::string_view host) const noexcept {
  const std::size_t first = firstMatch(host, false);
  return first == kNone ? nullptr : &list[first];
}

}  // namespace foundation::httpproxy
