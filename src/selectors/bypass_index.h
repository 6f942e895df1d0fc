// The bypass list prepared once, so that testing a host costs the same for 5 patterns as for
// 10,000.
#ifndef HTTPPROXY_SRC_SELECTORS_BYPASS_INDEX_H
#define HTTPPROXY_SRC_SELECTORS_BYPASS_INDEX_H

#include <string>
#include <string_view>
#include <vector>

#include "selectors/bypass_few.h"
#include "selectors/bypass_trie.h"

namespace foundation::httpproxy {

// The patterns of a bypass list (see matchesBypassList), prepared for lookups that allocate
// nothing: a list of up to eight goes into BypassFew's small tables, a longer one into a
// BypassTrie. Either answers exactly what the in-order scan of findBypassPattern answers.
class BypassIndex {
 public:
  // An index that matches no host.
  BypassIndex();
  // Takes the patterns over, in order; empty ones are kept but never match.
  explicit BypassIndex(std::vector<std::string> patterns);
  // The structures index into the patterns by position, so copies stay valid as they are.

  // The patterns as given.
  const std::vector<std::string>& patterns() const noexcept { return list; }
  // Whether any pattern matches `host`.
  bool matches(std::string_view host) const noexcept {
    if (useTrie) return trie.firstMatch(host, list, true) != BypassTrie::kNone;
    return few.scanFew(host, list) != BypassFew::kNone;
  }
  // The first pattern in list order that matches `host`, or null when none does.
  const std::string* find(std::string_view host) const noexcept;

 private:
  std::vector<std::string> list;
  bool useTrie = false;
  BypassFew few;
  BypassTrie trie;  // empty unless useTrie
};

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_SELECTORS_BYPASS_INDEX_H
