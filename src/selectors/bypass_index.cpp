/*
 * Chooses a table scan or a trie by list size at construction, then maps each found position back
 * to its pattern.
 */
#include "selectors/bypass_index.h"

#include <utility>

namespace foundation::httpproxy {

BypassIndex::BypassIndex() = default;

BypassIndex::BypassIndex(std::vector<std::string> patterns) : list(std::move(patterns)) {
  if (BypassFew::fits(list)) {
    few = BypassFew(list);
  } else {
    useTrie = true;
    trie = BypassTrie(list);
  }
}

const std::string* BypassIndex::find(std::string_view host) const noexcept {
  const std::size_t first = useTrie ? trie.firstMatch(host, list, false) : few.scanFew(host, list);
  // Covers both searches only while scanFew's no-match value equals BypassTrie::kNone.
  return first == BypassTrie::kNone ? nullptr : &list[first];
}

}  // namespace foundation::httpproxy
