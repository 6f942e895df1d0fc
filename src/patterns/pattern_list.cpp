#include "patterns/pattern_list.h"

#include <stdexcept>

#include "parsing/ascii.h"

namespace foundation::httpproxy {

PatternList::PatternList(const std::vector<std::string>& patterns) {
  std::size_t total = 0;
  for (const std::string& pattern : patterns) total += pattern.size();
  if (total >= UINT32_MAX) throw std::length_error("bypass list too long");
  bytes.reserve(total);
  starts.reserve(patterns.size() + 1);
  for (const std::string& pattern : patterns) push_back(pattern);
}

void PatternList::pushLowerCase(std::string_view prefix, std::string_view text) {
  if (text.size() >= UINT32_MAX - bytes.size() - prefix.size()) {
    throw std::length_error("bypass list too long");
  }
  bytes += prefix;
  const std::size_t at = bytes.size();
  bytes += text;
  for (std::size_t i = at; i < bytes.size(); ++i) bytes[i] = ascii::toLower(bytes[i]);
  starts.push_back(static_cast<std::uint32_t>(bytes.size()));
}

void PatternList::push_back(std::string_view pattern) {
  if (pattern.size() >= UINT32_MAX - bytes.size()) throw std::length_error("bypass list too long");
  bytes += pattern;
  starts.push_back(static_cast<std::uint32_t>(bytes.size()));
}

}  // namespace foundation::httpproxy
