/*
 * Stores each added pattern by appending its bytes to one buffer and recording where they end,
 * which is also where the next one starts. The recorded positions are 32 bits wide, so lengths are
 * checked against UINT32_MAX before bytes go in.
 */
#include "patterns/pattern_list.h"

#include <stdexcept>

#include "parsing/ascii.h"

namespace foundation::httpproxy {

PatternList::PatternList(const std::vector<std::string>& patterns) {
  std::size_t total = 0;
  for (const std::string& pattern : patterns) total += pattern.size();
  if (total >= UINT32_MAX) throw std::length_error("bypass list too long");
  bytes.reserve(total);
  // One more than the patterns, for the leading 0 that `starts` holds from the outset.
  starts.reserve(patterns.size() + 1);
  for (const std::string& pattern : patterns) push_back(pattern);
}

void PatternList::pushLowerCase(std::string_view prefix, std::string_view text) {
  if (text.size() >= UINT32_MAX - bytes.size() - prefix.size()) {
    throw std::length_error("bypass list too long");
  }
  // Room for both in one call, and the text folded as it is copied.
  const std::size_t at = bytes.size();
  bytes.append(prefix.size() + text.size(), '\0');
  char* out = &bytes[at];
  for (const char c : prefix) *out++ = c;
  ascii::lowerInto(out, text.data(), text.size());
  starts.push_back(static_cast<std::uint32_t>(bytes.size()));
}

void PatternList::append(const PatternList& other) {
  const std::size_t extra = other.bytes.size();
  if (extra >= UINT32_MAX - bytes.size()) throw std::length_error("bypass list too long");
  const auto offset = static_cast<std::uint32_t>(bytes.size());
  bytes += other.bytes;
  starts.reserve(starts.size() + other.size());
  // The other list's leading 0 is skipped, since this list's last end already marks that place:
  // {0, 2} joined by {0, 3, 5} gives {0, 2, 5, 7}.
  for (std::size_t i = 1; i < other.starts.size(); ++i) starts.push_back(offset + other.starts[i]);
}

void PatternList::push_back(std::string_view pattern) {
  if (pattern.size() >= UINT32_MAX - bytes.size()) throw std::length_error("bypass list too long");
  bytes += pattern;
  starts.push_back(static_cast<std::uint32_t>(bytes.size()));
}

}  // namespace foundation::httpproxy
