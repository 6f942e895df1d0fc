#include "selectors/bypass_list.h"

#include <algorithm>
#include <array>
#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/find_iterator.hpp>
#include <boost/algorithm/string/finder.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <locale>
#include <utility>

#include "environment/environment.h"

namespace foundation::httpproxy {

namespace {

bool matches(std::string_view pattern, std::string_view host) {
  const bool anySuffix = pattern.front() == '*';
  const bool domainSuffix = pattern.front() == '.';
  std::string_view compared = pattern;
  if (anySuffix) compared.remove_prefix(1);
  if (compared.size() > host.size()) return false;
  if (!anySuffix && !domainSuffix && compared.size() != host.size()) return false;
  // From the last byte backwards: hosts that do not match mostly differ at their end.
  for (std::size_t i = 1; i <= compared.size(); ++i) {
    if (compared[compared.size() - i] != host[host.size() - i]) return false;
  }
  return true;
}

// Calls `take` with each non-empty item of `value`, as splitList describes them, as views into
// `value`. The same classification as trim(text, std::locale()) and is_any_of(separators), with
// the locale's facet looked up once and the separators in a table rather than searched for every
// byte, which for a long list would cost more than the splitting itself. Nothing is copied: a
// long list is read once, into the structure that keeps it.
template <typename Take>
void forEachItem(std::string_view value, const std::string& separators, Take take) {
  const std::locale locale;
  const auto& classes = std::use_facet<std::ctype<char>>(locale);
  const auto isBlank = [&classes](char c) { return classes.is(std::ctype_base::space, c); };
  std::array<bool, 256> separating{};
  for (const char c : separators) separating[static_cast<unsigned char>(c)] = true;
  const auto isSeparator = [&separating](char c) {
    return separating[static_cast<unsigned char>(c)];
  };
  using Range = boost::iterator_range<const char*>;
  const Range whole =
      boost::algorithm::trim_copy_if(Range(value.data(), value.data() + value.size()), isBlank);
  using Pieces = boost::algorithm::split_iterator<const char*>;
  for (Pieces piece = boost::algorithm::make_split_iterator(
           whole,
           boost::algorithm::token_finder(isSeparator, boost::algorithm::token_compress_off));
       piece != Pieces(); ++piece) {
    const Range item = boost::algorithm::trim_copy_if(Range(*piece), isBlank);
    if (!item.empty()) take(std::string_view(item.begin(), item.size()));
  }
}

// How many bytes of `text` are `c`. Counted in blocks of 255 into one byte, which compilers
// compare and add 16 or 32 bytes at a time, where std::count widens every byte's count to 64 bits.
std::size_t countOf(std::string_view text, char c) noexcept {
  std::size_t total = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.size(), at + 255);
    unsigned char block = 0;
    for (; at < end; ++at) block = static_cast<unsigned char>(block + (text[at] == c));
    total += block;
  }
  return total;
}

}  // namespace

std::vector<std::string> splitList(const std::string& value, const std::string& separators) {
  std::vector<std::string> items;
  forEachItem(value, separators, [&items](std::string_view item) { items.emplace_back(item); });
  return items;
}

PatternList splitPatterns(std::string_view value, const std::string& separators) {
  // Room for every byte but the separators, and an item between each two: exact unless items
  // carry blanks or are empty, so that a long list is written once, where it stays.
  std::size_t separating = 0;
  std::array<bool, 256> counted{};
  for (const char c : separators) {
    if (std::exchange(counted[static_cast<unsigned char>(c)], true)) continue;  // named twice
    separating += countOf(value, c);
  }
  PatternList patterns;
  patterns.reserve(value.size() - separating, separating + 1);
  forEachItem(value, separators, [&patterns](std::string_view item) { patterns.push_back(item); });
  patterns.shrink_to_fit();
  return patterns;
}

std::vector<std::string> readListVariable(const std::string& name) {
  return splitList(getEnvironmentVariable(name), kListSeparators);
}

bool matchesBypassList(const std::vector<std::string>& patterns, std::string_view host) {
  for (const std::string& pattern : patterns) {
    if (!pattern.empty() && matches(pattern, host)) return true;
  }
  return false;
}

}  // namespace foundation::httpproxy
