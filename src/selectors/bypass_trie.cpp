#include "selectors/bypass_trie.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "selectors/byte_words.h"

namespace foundation::httpproxy {

namespace {

// One pattern to file; small, since sorting moves it about.
struct Entry {
  const char* end;       // one past the text compared with the host's end
  std::uint32_t length;  // of that text
  std::uint32_t tagged;  // position in the list, times two, plus one for a suffix pattern
  std::uint64_t word;    // keyWord at the depth the sort has reached
};

constexpr std::size_t kWordBytes = 7;

// The key is the compared text read from its end. Its bytes from `depth` on, as one number whose
// order is the keys' order: up to seven bytes from the top, zero past the key's end, and in the
// low byte how many of them the key has. A key that ends sorts before any longer one, whatever
// bytes follow; a low byte of 7 says that the key may go on.
inline std::uint64_t keyWord(const Entry& entry, std::size_t depth, const char* base) noexcept {
  const std::size_t left = entry.length - depth;
  const std::size_t count = left < kWordBytes ? left : kWordBytes;
  if (count == 0) return 0;
  const char* const at = entry.end - depth;
  std::uint64_t bytes = 0;
  if (static_cast<std::size_t>(at - base) >= 8) {
    bytes = byte_words::lastHighWord(at - 8) & ~std::uint64_t{0} << (64 - 8 * count);
  } else {
    // Near the start of the patterns' buffer, where a word would read before it.
    for (std::size_t i = 1; i <= count; ++i) {
      bytes |= std::uint64_t{static_cast<unsigned char>(at[-static_cast<std::ptrdiff_t>(i)])}
               << (64 - 8 * i);
    }
  }
  return bytes | count;
}

// How many bytes the keys of `a` and `b` share from their start.
std::size_t commonLength(const Entry& a, const Entry& b, const char* base) noexcept {
  std::size_t depth = 0;
  while (true) {
    const std::uint64_t x = keyWord(a, depth, base);
    const std::uint64_t y = keyWord(b, depth, base);
    const std::size_t shorter = std::min(x & 0xff, y & 0xff);
    if (x != y) {
      const auto differing = static_cast<std::size_t>(__builtin_clzll(x ^ y)) / 8;
      return depth + std::min(differing, shorter);
    }
    if (shorter < kWordBytes) return depth + shorter;
    depth += kWordBytes;
  }
}

// Whether the key of `a` sorts before that of `b`, both read from `depth` with their words there.
bool keyLess(const Entry& a, const Entry& b, std::size_t depth, const char* base) noexcept {
  std::uint64_t x = a.word;
  std::uint64_t y = b.word;
  while (x == y && (x & 0xff) == kWordBytes) {
    depth += kWordBytes;
    x = keyWord(a, depth, base);
    y = keyWord(b, depth, base);
  }
  return x < y;
}

void reload(Entry* first, Entry* last, std::size_t depth, const char* base) noexcept {
  for (Entry* e = first; e != last; ++e) e->word = keyWord(*e, depth, base);
}

// What sorts [first, last) by key: a most-significant-digit radix sort a byte at a time, since
// the keys of a long list share long beginnings (".corp.example" read backwards) that a
// comparison sort would read again for every comparison, and a comparison's branch goes either
// way as often as not. Each key's next seven bytes are held beside it, so a pass reads the
// entries in order, and the text itself only every seventh byte. Equal keys end in any order.
class EntrySorter {
 public:
  EntrySorter(std::size_t count, const char* patterns) : scratch(count), base(patterns) {}

  // The keys in [first, last) agree on their first `depth` + `byte` bytes; their words are read
  // at `depth`, a multiple of seven.
  void sort(Entry* first, Entry* last, std::size_t depth, std::size_t byte) {
    while (last - first > 1) {
      if (last - first < 24) {
        insertionSort(first, last, depth);
        return;
      }
      if (byte == kWordBytes) {
        depth += kWordBytes;
        byte = 0;
        reload(first, last, depth, base);
      }
      if (byte == 0 && sameWords(first, last)) {
        // A common stretch of seven bytes costs one pass, not seven.
        if ((first->word & 0xff) < kWordBytes) return;  // all equal
        byte = kWordBytes;
        continue;
      }
      // Bucket 0 holds the keys that end before this byte; byte value b goes into bucket b + 1.
      std::array<std::uint32_t, 257> counts{};
      for (const Entry* e = first; e != last; ++e) ++counts[bucket(*e, byte)];
      const auto size = static_cast<std::uint32_t>(last - first);
      std::size_t largest = 0;
      for (std::size_t b = 1; b < counts.size(); ++b) {
        if (counts[b] > counts[largest]) largest = b;
      }
      if (counts[largest] == size) {
        if (largest == 0) return;
        ++byte;
        continue;
      }
      std::array<std::uint32_t, 257> starts;
      std::uint32_t next = 0;
      for (std::size_t b = 0; b < counts.size(); ++b) {
        starts[b] = next;
        next += counts[b];
      }
      std::array<std::uint32_t, 257> fill = starts;
      for (const Entry* e = first; e != last; ++e) scratch[fill[bucket(*e, byte)]++] = *e;
      std::copy(scratch.begin(), scratch.begin() + size, first);
      // Every bucket but the largest in a call of its own, each at most half the range: the
      // recursion stays shallow whatever the keys. Keys that ended are equal.
      for (std::size_t b = 1; b < counts.size(); ++b) {
        if (b != largest && counts[b] > 1) {
          sort(first + starts[b], first + starts[b] + counts[b], depth, byte + 1);
        }
      }
      if (largest == 0) return;
      last = first + starts[largest] + counts[largest];
      first += starts[largest];
      ++byte;
    }
  }

 private:
  static std::size_t bucket(const Entry& entry, std::size_t byte) noexcept {
    if (byte >= (entry.word & 0xff)) return 0;
    return static_cast<std::size_t>(entry.word >> (56 - 8 * byte) & 0xff) + 1;
  }

  static bool sameWords(const Entry* first, const Entry* last) noexcept {
    for (const Entry* e = first + 1; e != last; ++e) {
      if (e->word != first->word) return false;
    }
    return true;
  }

  // Keys that agree on the bytes before their words compare by their words, and further on only
  // where those are equal and go on.
  void insertionSort(Entry* first, Entry* last, std::size_t depth) const noexcept {
    for (Entry* i = first + 1; i != last; ++i) {
      const Entry moving = *i;
      Entry* j = i;
      for (; j != first && keyLess(moving, j[-1], depth, base); --j) *j = j[-1];
      *j = moving;
    }
  }

  std::vector<Entry> scratch;
  const char* base;
};

}  // namespace

BypassTrie::BypassTrie(const PatternList& patterns) {
  // Nodes number at most twice the patterns; a list past what 32-bit positions hold (billions of
  // patterns, or one of 4 GB) is refused as too long, never indexed in part.
  if (patterns.size() >= kNoPattern / 2) throw std::length_error("bypass list too long");
  const char* const base = patterns.data();
  std::vector<Entry> entries;
  entries.reserve(patterns.size());
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    const std::string_view pattern = patterns[i];
    if (pattern.empty()) continue;
    const bool star = pattern.front() == '*';
    Entry entry{pattern.data() + pattern.size(), static_cast<std::uint32_t>(pattern.size() - star),
                static_cast<std::uint32_t>(i << 1 | (star || pattern.front() == '.')), 0};
    entry.word = keyWord(entry, 0, base);
    entries.push_back(entry);
  }
  EntrySorter(entries.size(), base).sort(entries.data(), entries.data() + entries.size(), 0, 0);

  // A compacted trie built from the sorted texts in one pass: `last` is the node of the previous
  // text, and each new text branches off the way up from it where their endings part. Parents,
  // and the byte on the edge from each, are needed only here.
  nodes.reserve(2 * entries.size() + 1);
  std::vector<std::uint32_t> parents;
  parents.reserve(nodes.capacity());
  std::vector<unsigned char> bytes;  // the first byte of the edge into each node
  bytes.reserve(nodes.capacity());
  nodes.emplace_back();
  parents.push_back(0);
  bytes.push_back(0);
  std::uint32_t last = 0;
  const Entry* previous = nullptr;
  const auto add = [&](std::uint32_t pattern, std::size_t depth, std::uint32_t parent,
                       unsigned char byte) {
    Node node;
    node.pattern = pattern;
    node.depth = static_cast<std::uint32_t>(depth);
    nodes.push_back(node);
    parents.push_back(parent);
    bytes.push_back(byte);
    return static_cast<std::uint32_t>(nodes.size() - 1);
  };
  for (const Entry& entry : entries) {
    const std::uint32_t index = entry.tagged >> 1;
    const auto byteAt = [](const Entry& e, std::size_t depth) {
      return static_cast<unsigned char>(e.end[-1 - static_cast<std::ptrdiff_t>(depth)]);
    };
    const std::size_t common = previous == nullptr ? 0 : commonLength(*previous, entry, base);
    std::uint32_t cut = 0;
    while (nodes[last].depth > common) {
      cut = last;
      last = parents[last];
    }
    if (nodes[last].depth < common) {
      // The new text leaves the edge towards `cut` part-way: a node at the parting point takes
      // that edge's place and byte, and the edge below it starts with the previous text's byte.
      const std::uint32_t split = add(index, common, last, bytes[cut]);
      parents[cut] = split;
      bytes[cut] = byteAt(*previous, common);
      last = split;
    }
    if (nodes[last].depth < entry.length) {
      last = add(index, entry.length, last, byteAt(entry, nodes[last].depth));
    }
    Node& end = nodes[last];
    std::uint32_t& first = (entry.tagged & 1) != 0 ? end.suffix : end.exact;
    first = std::min(first, index);
    previous = &entry;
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
    edgeBytes[at] = bytes[i];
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
