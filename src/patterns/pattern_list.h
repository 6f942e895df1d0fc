// Bypass patterns held end to end in one buffer: a long list costs its bytes and four more for
// each pattern, where a vector of strings costs a string and often a block of its own for each.
#ifndef HTTPPROXY_SRC_PATTERNS_PATTERN_LIST_H
#define HTTPPROXY_SRC_PATTERNS_PATTERN_LIST_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace foundation::httpproxy {

class PatternList {
 public:
  PatternList() = default;
  // Copies `patterns`, in order, empty ones included. Throws std::length_error when they hold
  // 4 GB or more, and std::bad_alloc.
  explicit PatternList(const std::vector<std::string>& patterns);

  // Adds `pattern` at the end. Throws std::length_error when the list would hold 4 GB or more,
  // and std::bad_alloc.
  void push_back(std::string_view pattern);
  // Adds `prefix` followed by `text` in ASCII lower case as one pattern, written in place, so that
  // a reading that folds its entries copies each only into the list. Throws as push_back().
  void pushLowerCase(std::string_view prefix, std::string_view text);
  // Adds the patterns of `other` at the end, in order. Throws as push_back().
  void append(const PatternList& other);
  // Room for `moreBytes` bytes in `morePatterns` more patterns, so that a list read from one
  // value is written once.
  void reserve(std::size_t moreBytes, std::size_t morePatterns) {
    bytes.reserve(bytes.size() + moreBytes);
    starts.reserve(starts.size() + morePatterns);
  }
  // Gives back room that push_back left unused.
  void shrink_to_fit() {
    bytes.shrink_to_fit();
    starts.shrink_to_fit();
  }

  [[nodiscard]] std::size_t size() const noexcept { return starts.size() - 1; }
  [[nodiscard]] bool empty() const noexcept { return size() == 0; }
  // The patterns' bytes, end to end; each pattern is a view into them.
  [[nodiscard]] const char* data() const noexcept { return bytes.data(); }
  // The pattern at `index` (below size()); the view lives as long as the list.
  [[nodiscard]] std::string_view operator[](std::size_t index) const noexcept {
    return std::string_view(bytes.data() + starts[index], starts[index + 1] - starts[index]);
  }

 private:
  std::string bytes;  // the patterns, one after the other
  // Where each starts in `bytes`, and then where the last ends: no test for the first.
  std::vector<std::uint32_t> starts = {0};
};

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_PATTERNS_PATTERN_LIST_H
