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

bool sameBytes(const char* a, const char* b, std::size_t count) {
  for (; count >= sizeof(std::uint64_t); count -= sizeof(std::uint64_t)) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    if (x != y) return false;
    a += sizeof x;
    b += sizeof y;
  }
  for (; count > 0; --count) {
    if (*a++ != *b++) return false;
  }
  return true;
}

struct Entry {
  std::string_view text;  // the part of the pattern compared with the host's end
  bool suffix;            // matches every host ending in `text`, not only the host equal to it
  std::size_t index;      // position in the list
};

}  // namespace

BypassIndex::BypassIndex() : nodes(1) {}

BypassIndex::BypassIndex(std::vector<std::string> patterns) : list(std::move(patterns)) {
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

  // A compacted trie built from the sorted texts in one pass: `path` holds the nodes from the root
  // to the previous text, and each new text branches off it where their endings part.
  nodes.reserve(2 * entries.size() + 1);
  nodes.emplace_back();
  std::vector<std::size_t> parent(1, kNone);
  parent.reserve(nodes.capacity());
  std::vector<std::size_t> path(1, 0);
  std::string_view previous;
  for (const Entry& entry : entries) {
    const std::size_t common = commonEnding(previous, entry.text);
    std::size_t cut = kNone;
    while (nodes[path.back()].depth > common) {
      cut = path.back();
      path.pop_back();
    }
    if (nodes[path.back()].depth < common) {
      // The new text leaves the edge towards `cut` part-way: a node at the parting point takes
      // that edge's place.
      Node split;
      split.pattern = entry.index;
      split.depth = common;
      nodes.push_back(split);
      parent.push_back(path.back());
      parent[cut] = nodes.size() - 1;
      path.push_back(nodes.size() - 1);
    }
    if (nodes[path.back()].depth < entry.text.size()) {
      Node leaf;
      leaf.pattern = entry.index;
      leaf.depth = entry.text.size();
      nodes.push_back(leaf);
      parent.push_back(path.back());
      path.push_back(nodes.size() - 1);
    }
    // Equal texts are sorted by position, so the first one seen of each kind is the first in the
    // list.
    Node& end = nodes[path.back()];
    std::size_t& first = entry.suffix ? end.suffix : end.exact;
    if (first == kNone) first = entry.index;
    previous = entry.text;
  }

  struct Edge {
    unsigned char byte;
    std::size_t node;
  };
  std::vector<Edge> edges;
  edges.reserve(nodes.size() - 1);
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    edges.push_back({fromEnd(list[nodes[i].pattern], nodes[parent[i]].depth), i});
  }
  std::sort(edges.begin(), edges.end(), [&](const Edge& a, const Edge& b) {
    if (parent[a.node] != parent[b.node]) return parent[a.node] < parent[b.node];
    return a.byte < b.byte;
  });
  edgeBytes.reserve(edges.size());
  edgeNodes.reserve(edges.size());
  for (std::size_t e = 0; e < edges.size(); ++e) {
    edgeBytes.push_back(edges[e].byte);
    edgeNodes.push_back(edges[e].node);
    Node& owner = nodes[parent[edges[e].node]];
    if (owner.edgeCount++ == 0) owner.firstEdge = e;
  }
}

std::size_t BypassIndex::firstMatch(std::string_view host, bool anyWillDo) const noexcept {
  const char* const hostEnd = host.data() + host.size();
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
    // Most nodes have a handful of children: a scan of their bytes beats a binary search.
    const unsigned char* const bytes = edgeBytes.data() + node->firstEdge;
    const std::size_t count = node->edgeCount;
    std::size_t i = 0;
    if (count > 16) {
      i = static_cast<std::size_t>(std::lower_bound(bytes, bytes + count, next) - bytes);
    } else {
      while (i < count && bytes[i] < next) ++i;
    }
    if (i == count || bytes[i] != next) return best;
    const Node& child = nodes[edgeNodes[node->firstEdge + i]];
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

bool BypassIndex::matches(std::string_view host) const noexcept {
  return firstMatch(host, true) != kNone;
}

const std::string* BypassIndex::find(std::string_view host) const noexcept {
  const std::size_t first = firstMatch(host, false);
  return first == kNone ? nullptr : &list[first];
}

}  // namespace foundation::httpproxy
