// The bypass list prepared once, so that testing a host costs the same for 5 patterns as for
// 10,000.
#ifndef HTTPPROXY_SRC_PATTERNS_BYPASS_INDEX_H
#define HTTPPROXY_SRC_PATTERNS_BYPASS_INDEX_H

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patterns/bypass_few.h"
#include "patterns/bypass_trie.h"
#include "patterns/pattern_list.h"

namespace foundation::httpproxy {

// The patterns of a bypass list, prepared for lookups that allocate nothing: a list of up to eight
// goes into BypassFew's small tables, a longer one into a BypassTrie. Either answers exactly what
// trying the patterns in list order answers (the tests hold it to that plain scan).
static_assert(BypassTrie::kNone == BypassFew::kNone);

class BypassIndex {
 public:
  // An index that matches no host.
  BypassIndex();
  // Holds the patterns, in order, end to end in one buffer; empty ones are kept but never match.
  // Throws std::length_error for a list of 4 GB or more, and std::bad_alloc.
  explicit BypassIndex(const std::vector<std::string>& patterns);
  // The same for patterns already end to end, which it keeps. Throws std::length_error for a
  // list too long for the trie's 32-bit positions, and std::bad_alloc.
  explicit BypassIndex(PatternList patterns);
  // The structures index into the patterns by position, so copies stay valid as they are.

  // The patterns as given.
  const PatternList& patterns() const noexcept { return list; }
  // Whether any pattern matches `host`.
  [[gnu::always_inline]] bool matches(std::string_view host) const noexcept {
    if (useTrie) return trie.firstMatch(host, list, true) != BypassTrie::kNone;
    return few.scanFew(host, list) != BypassFew::kNone;
  }
  // The first pattern in list order that matches `host`, or nullopt when none does; the view
  // lives as long as the index.
  std::optional<std::string_view> find(std::string_view host) const noexcept;

  static constexpr std::size_t kNone = BypassTrie::kNone;
  // The position of the pattern that matches() stops at for `host`, or kNone: among patterns
  // of one text, the first in list order.
  [[gnu::always_inline]] std::size_t anyMatch(std::string_view host) const noexcept {
    if (useTrie) return trie.firstMatch(host, list, true);
    return few.scanFew(host, list);
  }
  // The position of the first pattern in list order that matches `host`, or kNone.
  std::size_t firstMatch(std::string_view host) const noexcept;

 private:
  PatternList list;
  bool useTrie = false;
  BypassFew few;
  BypassTrie trie;  // empty unless useTrie
};

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_PATTERNS_BYPASS_INDEX_H
