// Splits the input at its first line end into a no_proxy value and a host. Checks the split
// against what it must give, and the matcher against a plain model: the first matching pattern in
// list order. The index built from the list must name the same pattern.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "patterns/bypass_index.h"
#include "patterns/bypass_reference.h"
#include "selectors/bypass_list.h"

using namespace foundation::httpproxy;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool isClassicSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool modelMatches(const std::string& pattern, std::string_view host) {
  if (pattern == "*") return true;
  if (pattern[0] == '*') return endsWith(host, std::string_view(pattern).substr(1));
  if (pattern[0] == '.') return endsWith(host, pattern);
  return host == pattern;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\n');
  const std::string value = input.substr(0, split);
  const std::string host = split == std::string::npos ? "" : input.substr(split + 1);

  const std::vector<std::string> patterns = splitList(value, ",");
  std::size_t commas = 0;
  for (const char c : value) commas += c == ',';
  check(patterns.size() <= commas + 1);
  for (const std::string& pattern : patterns) {
    check(!pattern.empty() && pattern.find(',') == std::string::npos);
    check(!isClassicSpace(pattern.front()) && !isClassicSpace(pattern.back()));
    check(value.find(pattern) != std::string::npos);
  }

  const std::string* expected = nullptr;
  for (const std::string& pattern : patterns) {
    if (modelMatches(pattern, host)) {
      expected = &pattern;
      break;
    }
  }
  check(findBypassPattern(patterns, host) == expected);
  check(matchesBypassList(patterns, host) == (expected != nullptr));

  const BypassIndex index(patterns);
  const std::optional<std::string_view> indexed = index.find(host);
  check(indexed.has_value() == (expected != nullptr));
  if (expected) {
    // The very pattern, by where its bytes stand in the index's list.
    const auto position = static_cast<std::size_t>(expected - patterns.data());
    check(indexed->data() == index.patterns()[position].data() && *indexed == *expected);
  }
  check(index.matches(host) == (expected != nullptr));
  return 0;
}
