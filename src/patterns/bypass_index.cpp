/*
 * Chooses the small tables or the trie once, at construction, and sends each lookup there, passing
 * the list along because both answer with positions in it.
 */
#include "patterns/bypass_index.h"

#include <utility>

namespace foundation::httpproxy {

BypassIndex::BypassIndex() = default;

BypassIndex::BypassIndex(const std::vector<std::string>& patterns)
    : BypassIndex(PatternList(patterns)) {}

BypassIndex::BypassIndex(PatternList patterns) : list(std::move(patterns)) {
  if (BypassFew::fits(list)) {
    few = BypassFew(list);
  } else {
    useTrie = true;
    trie = BypassTrie(list);
  }
}

std::size_t BypassIndex::firstMatch(std::string_view host) const noexcept {
  // With false the trie goes on past a first hit, so the lowest position wins.
  return useTrie ? trie.firstMatch(host, list, false) : few.scanFew(host, list);
}

std::optional<std::string_view> BypassIndex::find(std::string_view host) const noexcept {
  const std::size_t first = firstMatch(host);
  if (first == kNone) return std::nullopt;
  return list[first];
}

}  // namespace foundation::httpproxy
