#include "patterns/bypass_trie.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "patterns/byte_words.h"

namespace foundation::httpproxy {

namespace {

// One pattern to file; small, since sorting moves it about.
struct Entry {
  std::uint64_t word;    // keyWord at the depth the sort has reached
  const char* end;       // one past the text compared with the host's end, which ends the pattern
  std::uint32_t tagged;  // the pattern's position in the list, times two, plus one for a suffix
  std::uint32_t length;  // of the compared text

  std::size_t index() const noexcept { return tagged >> 1; }
  bool suffix() const noexcept { return (tagged & 1) != 0; }
};

constexpr std::size_t kWordBytes = 7;

// The key is the compared text read from its end. Its bytes from `depth` on, as one number whose
// order is the keys' order: up to seven bytes from the top, zero past the key's end, and in the
// low byte how many of them the key has. A key that ends sorts before any longer one, whatever
// bytes follow; a low byte of 7 says that the key may go on.
inline std::uint64_t keyWord(const Entry& entry, std::size_t depth,
                             const PatternList& patterns) noexcept {
  const std::size_t left = entry.length - depth;
  const std::size_t count = left < kWordBytes ? left : kWordBytes;
  if (count == 0) return 0;
  const char* const at = entry.end - depth;
  std::uint64_t bytes = 0;
  if (static_cast<std::size_t>(at - patterns.data()) >= 8) {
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

// Where a key parts from the one sorted before it: the trie grows a node there.
struct Parting {
  std::uint32_t common = 0;    // bytes the two keys share from their start
  unsigned char own = 0;       // this key's byte at `common`, if it goes on
  unsigned char previous = 0;  // the earlier key's byte at `common`, if it goes on
};

// Byte `at` (below 7) of a key word.
unsigned char wordByte(std::uint64_t word, std::size_t at) noexcept {
  return static_cast<unsigned char>(word >> (56 - 8 * at));
}

// The words of `a` and `b` where their keys first differ or end, from `depth`, where both have
// their words read: `depth` moves on to there.
struct WordPair {
  std::uint64_t a;
  std::uint64_t b;
  std::size_t depth;
};
WordPair partingWords(const Entry& a, const Entry& b, std::size_t depth,
                      const PatternList& patterns) noexcept {
  WordPair words{a.word, b.word, depth};
  while (words.a == words.b && (words.a & 0xff) == kWordBytes) {
    words.depth += kWordBytes;
    words.a = keyWord(a, words.depth, patterns);
    words.b = keyWord(b, words.depth, patterns);
  }
  return words;
}

// Whether the key of `a` sorts before that of `b`, both read from `depth` with their words there.
bool keyLess(const Entry& a, const Entry& b, std::size_t depth,
             const PatternList& patterns) noexcept {
  const WordPair words = partingWords(a, b, depth, patterns);
  return words.a < words.b;
}

// Where `b` parts from `a`, which sorts before it; both agree on `depth` bytes and have their
// words read there.
Parting partingOf(const Entry& a, const Entry& b, std::size_t depth,
                  const PatternList& patterns) noexcept {
  const auto [x, y, wordsDepth] = partingWords(a, b, depth, patterns);
  const std::size_t shorter = std::min(x & 0xff, y & 0xff);
  std::size_t at = shorter;
  if (x != y) at = std::min(at, static_cast<std::size_t>(__builtin_clzll(x ^ y)) / 8);
  Parting parting;
  parting.common = static_cast<std::uint32_t>(wordsDepth + at);
  if (at < (y & 0xff)) parting.own = wordByte(y, at);
  if (at < (x & 0xff)) parting.previous = wordByte(x, at);
  return parting;
}

void reload(Entry* first, Entry* last, std::size_t depth, const PatternList& patterns) noexcept {
  for (Entry* e = first; e != last; ++e) e->word = keyWord(*e, depth, patterns);
}

// What sorts the entries by key: a most-significant-digit radix sort a byte at a time, since the
// keys of a long list share long beginnings (".corp.example" read backwards) that a comparison
// sort would read again for every comparison, and a comparison's branch goes either way as often
// as not. Each key's next seven bytes are held beside it, so a pass reads the entries in order,
// and the text itself only every seventh byte. Equal keys end in any order. Where two buckets
// meet, the sort knows where their keys part, and notes it for the trie, which then reads no
// text of its own.
class EntrySorter {
 public:
  EntrySorter(std::vector<Entry>& entries, const PatternList& list)
      : origin(entries.data()), partings(entries.size()), scratch(entries.size()), patterns(list) {}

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
        reload(first, last, depth, patterns);
      }
      // Where the keys first part, from one pass over their words: the passes over bytes that
      // all keys share are skipped. A key that ends parts from one that goes on, whatever byte
      // that one has there.
      std::uint64_t differing = 0;
      std::size_t shortest = kWordBytes;
      for (const Entry* e = first; e != last; ++e) {
        differing |= e->word ^ first->word;
        shortest = std::min<std::size_t>(shortest, e->word & 0xff);
      }
      if (differing == 0) {
        if (shortest < kWordBytes) return allEqual(first, last, depth + shortest);
        byte = kWordBytes;
        continue;
      }
      byte = std::min(static_cast<std::size_t>(__builtin_clzll(differing)) / 8, shortest);
      // Bucket 0 holds the keys that end before this byte; byte value b goes into bucket b + 1.
      // Only the buckets between the lowest and the highest in use are walked: the keys of a
      // range are mostly letters, digits and dots, and most ranges are short.
      std::array<std::uint32_t, 257> counts{};
      std::size_t low = counts.size();
      std::size_t high = 0;
      for (const Entry* e = first; e != last; ++e) {
        const std::size_t b = bucket(*e, byte);
        ++counts[b];
        low = std::min(low, b);
        high = std::max(high, b);
      }
      std::size_t largest = low;
      for (std::size_t b = low + 1; b <= high; ++b) {
        if (counts[b] > counts[largest]) largest = b;
      }
      std::array<std::uint32_t, 257> starts;
      std::uint32_t next = 0;
      for (std::size_t b = low, before = low; b <= high; ++b) {
        starts[b] = next;
        if (counts[b] == 0) continue;
        if (b != low) {
          Parting& parting = partings[static_cast<std::size_t>(first - origin) + next];
          parting.common = static_cast<std::uint32_t>(depth + byte);
          parting.own = static_cast<unsigned char>(b - 1);
          parting.previous = static_cast<unsigned char>(before == 0 ? 0 : before - 1);
        }
        before = b;
        next += counts[b];
      }
      std::array<std::uint32_t, 257> fill = starts;
      for (const Entry* e = first; e != last; ++e) scratch[fill[bucket(*e, byte)]++] = *e;
      std::copy(scratch.begin(), scratch.begin() + (last - first), first);
      // Keys that ended are equal. Every other bucket but the largest in a call of its own, each
      // at most half the range: the recursion stays shallow whatever the keys.
      if (counts[0] > 1) allEqual(first, first + counts[0], depth + byte);
      for (std::size_t b = std::max<std::size_t>(low, 1); b <= high; ++b) {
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

  // Where each sorted entry parts from the one before it; the first entry's is unset.
  std::vector<Parting> takePartings() { return std::move(partings); }

 private:
  static std::size_t bucket(const Entry& entry, std::size_t byte) noexcept {
    if (byte >= (entry.word & 0xff)) return 0;
    return static_cast<std::size_t>(wordByte(entry.word, byte)) + 1;
  }

  // Keys of `length` bytes, all equal.
  void allEqual(const Entry* first, const Entry* last, std::size_t length) noexcept {
    for (const Entry* e = first + 1; e < last; ++e) {
      partings[static_cast<std::size_t>(e - origin)] = {static_cast<std::uint32_t>(length), 0, 0};
    }
  }

  // Keys that agree on the bytes before their words compare by their words, and further on only
  // where those are equal and go on.
  void insertionSort(Entry* first, Entry* last, std::size_t depth) noexcept {
    for (Entry* i = first + 1; i != last; ++i) {
      const Entry moving = *i;
      Entry* j = i;
      for (; j != first && keyLess(moving, j[-1], depth, patterns); --j) *j = j[-1];
      *j = moving;
    }
    for (const Entry* i = first + 1; i != last; ++i) {
      partings[static_cast<std::size_t>(i - origin)] = partingOf(i[-1], *i, depth, patterns);
    }
  }

  const Entry* origin;
  // The partings stay, and are allocated first: the scratch space, handed back when the sort
  // ends, is then what the trie's nodes are allocated over.
  std::vector<Parting> partings;  // by position in the sorted entries
  std::vector<Entry> scratch;     // where a pass puts the entries in their buckets
  const PatternList& patterns;
};

}  // namespace

BypassTrie::BypassTrie(const PatternList& patterns) {
  // Nodes number at most twice the patterns, and an entry keeps a bit beside a pattern's
  // position; a list past what 32-bit positions hold then (two billion patterns, or 4 GB of
  // them) is refused as too long, never indexed in part.
  if (patterns.size() >= kNoPattern / 2) throw std::length_error("bypass list too long");
  std::vector<Entry> entries;
  entries.reserve(patterns.size());
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    const std::string_view pattern = patterns[i];
    if (pattern.empty()) continue;
    const bool star = pattern.front() == '*';
    const bool suffix = star || pattern.front() == '.';
    Entry entry{0, pattern.data() + pattern.size(), static_cast<std::uint32_t>(i << 1 | suffix),
                static_cast<std::uint32_t>(pattern.size() - star)};
    entry.word = keyWord(entry, 0, patterns);
    entries.push_back(entry);
  }
  std::vector<Parting> partings;
  {
    EntrySorter sorter(entries, patterns);
    sorter.sort(entries.data(), entries.data() + entries.size(), 0, 0);
    partings = sorter.takePartings();
  }

  if (!entries.empty()) {
    partings[0] = {};
    if (entries[0].length > 0) {
      partings[0].own = static_cast<unsigned char>(patterns[entries[0].index()].back());
    }
  }
  // The nodes counted first, down and up the same way as the build below goes, so that they are
  // allocated once at their size: a copy of a long list's nodes costs more than the count.
  std::size_t count = 1;
  {
    std::vector<std::uint32_t> path(1, 0);  // the depths of the nodes from the root to the last
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const std::uint32_t common = partings[k].common;
      while (path.back() > common) path.pop_back();
      if (path.back() < common) {
        ++count;
        path.push_back(common);
      }
      const std::uint32_t length = entries[k].length;
      if (common < length) {
        ++count;
        path.push_back(length);
      }
    }
  }

  // A compacted trie built from the sorted texts in one pass down and up its rightmost path, the
  // nodes from the root to the previous text's: each new text branches off that path where their
  // endings part. The texts come sorted, so each node's children are made in the order of their
  // bytes, and a node that leaves the path has all of its children: they are placed then, side
  // by side, so that a node needs only its first child's place. Until then they wait on
  // `waiting`, each node's above its parent's.
  // The nodes on the path are held field by field: they change while there, and a node copied
  // whole right after one of its fields was written waits for that write.
  struct Open {
    std::uint32_t pattern;
    std::uint32_t depth;
    std::uint32_t suffix;
    std::uint32_t exact;
    std::size_t childrenFrom;  // where its children start in `waiting`
    unsigned char byte;        // the first byte of the edge into it
  };
  struct Waiting {
    Node node;
    unsigned char byte;
  };
  std::vector<Open> path = {{kNoPattern, 0, kNoPattern, kNoPattern, 0, 0}};
  std::vector<Waiting> waiting;
  nodes.resize(count);
  // Eight bytes more, so that the children of any node can be read as one word.
  edgeBytes.resize(count + 8);
  std::size_t placed = 1;  // the root takes the first place, once it is done
  const auto leave = [&] {
    const Open& done = path.back();
    Node node;
    if (done.pattern != kNoPattern) {
      const std::string_view spelled = patterns[done.pattern];
      node.textEnd = static_cast<std::uint32_t>(spelled.data() + spelled.size() - patterns.data());
    }
    node.depth = done.depth;
    node.suffix = done.suffix;
    node.exact = done.exact;
    node.firstChild = static_cast<std::uint32_t>(placed);
    node.childCount = static_cast<std::uint32_t>(waiting.size() - done.childrenFrom);
    for (std::size_t i = done.childrenFrom; i < waiting.size(); ++i, ++placed) {
      nodes[placed] = waiting[i].node;
      edgeBytes[placed] = waiting[i].byte;
    }
    waiting.resize(done.childrenFrom);
    const unsigned char byte = done.byte;
    path.pop_back();
    if (path.empty()) {
      nodes.front() = node;
    } else {
      waiting.push_back({node, byte});
    }
  };
  const auto enter = [&](std::uint32_t pattern, std::size_t depth, unsigned char byte) {
    path.push_back(
        {pattern, static_cast<std::uint32_t>(depth), kNoPattern, kNoPattern, waiting.size(), byte});
  };
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const Entry& entry = entries[k];
    const auto index = static_cast<std::uint32_t>(entry.index());
    const Parting& parting = partings[k];
    const std::size_t common = parting.common;
    while (path.back().depth > common) leave();
    if (path.back().depth < common) {
      // The new text leaves the last edge part-way: a node at the parting point takes that edge's
      // place and byte, and the edge below it starts with the earlier text's byte.
      const Waiting cut = waiting.back();
      waiting.pop_back();
      enter(index, common, cut.byte);
      waiting.push_back({cut.node, parting.previous});
    }
    const std::size_t length = entry.length;
    if (common < length) enter(index, length, parting.own);
    Open& end = path.back();
    std::uint32_t& first = entry.suffix() ? end.suffix : end.exact;
    first = std::min(first, index);
  }
  while (!path.empty()) leave();

  rootChildren.assign(256, 0);
  const Node& root = nodes.front();
  for (std::size_t i = root.firstChild; i < root.firstChild + root.childCount; ++i) {
    rootChildren[edgeBytes[i]] = static_cast<std::uint32_t>(i);
  }
}

std::size_t BypassTrie::firstMatch(std::string_view host, const PatternList& patterns,
                                   bool anyWillDo) const noexcept {
  if (nodes.empty()) return kNone;
  const char* const hostEnd = host.data() + host.size();
  const std::size_t hostSize = host.size();
  const Node* const all = nodes.data();
  std::uint32_t best = all->suffix;
  const auto found = [&best] { return best == kNoPattern ? kNone : std::size_t{best}; };
  if (best != kNoPattern && anyWillDo) return found();
  if (hostSize == 0) {
    best = std::min(best, all->exact);
    return found();
  }
  // Every lookup starts at the root, and most end there: its children are looked up by byte.
  std::uint32_t childIndex = rootChildren[static_cast<unsigned char>(hostEnd[-1])];
  if (childIndex == 0) return found();
  std::size_t depth = 0;
  while (true) {
    const Node& child = all[childIndex];
    const std::size_t childDepth = child.depth;
    if (childDepth > hostSize) return found();
    // The rest of the edge, compared front to back, eight bytes at a time: the same bytes as read
    // from the end. A pattern's compared text is its end, so the pattern itself can be read.
    const std::size_t rest = childDepth - depth - 1;
    if (rest != 0 && !byte_words::sameBytes(patterns.data() + child.textEnd - childDepth,
                                            hostEnd - childDepth, rest)) {
      return found();
    }
    if (child.suffix < best) {
      best = child.suffix;
      if (anyWillDo) return found();
    }
    depth = childDepth;
    if (depth == hostSize) {
      best = std::min(best, child.exact);
      return found();
    }
    const auto next = static_cast<unsigned char>(hostEnd[-1 - static_cast<std::ptrdiff_t>(depth)]);
    // Other nodes have a handful of children. Up to eight have their bytes compared at once, in
    // one word: a byte of the word equal to `next` is zero in x, and the lowest high bit of
    // (x - 0x01...) & ~x marks the first such byte (a borrow can mark only bytes after it).
    // Past that, a scan beats a binary search up to sixteen.
    const std::uint32_t count = child.childCount;
    const unsigned char* const first = edgeBytes.data() + child.firstChild;
    std::size_t at;
    if (count <= 8) {
      constexpr std::uint64_t kOnes = 0x0101010101010101ull;
      const std::uint64_t x =
          byte_words::lastHighWord(reinterpret_cast<const char*>(first)) ^ (kOnes * next);
      std::uint64_t equal = (x - kOnes) & ~x & (kOnes << 7);
      if (count < 8) equal &= (std::uint64_t{1} << (8 * count)) - 1;
      if (equal == 0) return found();
      at = static_cast<std::size_t>(__builtin_ctzll(equal)) / 8;
    } else {
      const unsigned char* const last = first + count;
      const unsigned char* edge = first;
      if (count > 16) {
        edge = std::lower_bound(first, last, next);
      } else {
        while (edge != last && *edge < next) ++edge;
      }
      if (edge == last || *edge != next) return found();
      at = static_cast<std::size_t>(edge - first);
    }
    childIndex = child.firstChild + static_cast<std::uint32_t>(at);
  }
}

}  // namespace foundation::httpproxy
