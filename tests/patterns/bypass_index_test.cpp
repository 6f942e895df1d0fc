#include "patterns/bypass_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "patterns/bypass_reference.h"
#include "selectors/bypass_list.h"

// g++ 12, optimising, inlines the index's scan into these tests and, for a literal host whose
// length it knows, warns about the eight-byte loads of a branch that such a host never reaches.
#pragma GCC diagnostic ignored "-Warray-bounds"

namespace foundation::httpproxy {
namespace {

// The position that the in-order scan finds, or -1.
std::ptrdiff_t scanned(const std::vector<std::string>& patterns, const std::string& host) {
  const std::string* found = findBypassPattern(patterns, host);
  return found ? found - patterns.data() : -1;
}

// The position of the pattern the index finds, told by where its bytes stand, or -1.
std::ptrdiff_t indexed(const BypassIndex& index, const std::string& host) {
  const std::optional<std::string_view> found = index.find(host);
  if (!found) return -1;
  const PatternList& list = index.patterns();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].data() == found->data() && list[i].size() == found->size()) {
      return static_cast<std::ptrdiff_t>(i);
    }
  }
  return -2;
}

TEST(BypassIndexTest, NamesTheFirstMatchingPatternInListOrder) {
  const std::vector<std::string> patterns = {"web.intra.example",
                                             "*.intra.example",
                                             ".intra.example",
                                             "*",
                                             "intra.example",
                                             "*example",
                                             "",
                                             "web.intra.example"};
  const BypassIndex index(patterns);
  EXPECT_EQ(indexed(index, "web.intra.example"), 0);
  EXPECT_EQ(indexed(index, "a.intra.example"), 1);
  EXPECT_EQ(indexed(index, "intra.example"), 3);
  EXPECT_EQ(indexed(index, ""), 3);
  EXPECT_TRUE(index.matches("anything"));

  const BypassIndex tail({"", "intra.example", "*example", ".example", "[::1]"});
  EXPECT_EQ(indexed(tail, "intra.example"), 1);
  EXPECT_EQ(indexed(tail, "notintra.example"), 2);
  EXPECT_EQ(indexed(tail, "example"), 2);
  EXPECT_EQ(indexed(tail, "[::1]"), 4);
  EXPECT_EQ(indexed(tail, "::1"), -1);
  EXPECT_EQ(indexed(tail, "Intra.example"), 2);
  EXPECT_EQ(indexed(tail, "intra.exampl"), -1);
  EXPECT_FALSE(tail.matches(""));
  EXPECT_FALSE(BypassIndex().matches(""));
  EXPECT_FALSE(BypassIndex({""}).matches(""));
}

TEST(BypassIndexTest, CopiesAnswerLikeTheOriginal) {
  // A short list, scanned, and a long one, in a trie.
  for (const int extra : {0, 20}) {
    BypassIndex copy;
    {
      std::vector<std::string> patterns = {"short",
                                           ".a-suffix-longer-than-the-small-string-buffer"};
      for (int i = 0; i < extra; ++i) patterns.push_back("host" + std::to_string(i));
      const BypassIndex original(patterns);
      copy = original;
    }
    EXPECT_TRUE(copy.matches("short"));
    EXPECT_TRUE(copy.matches("x.a-suffix-longer-than-the-small-string-buffer"));
    EXPECT_FALSE(copy.matches("x.short"));
    EXPECT_EQ(copy.matches("host7"), extra > 0);
  }
}

// Up to `maxLength` bytes of "ab.*": patterns and hosts made of them share endings all the time.
std::string fourLetterText(std::mt19937& random, std::size_t maxLength) {
  static constexpr char kAlphabet[] = "ab.*";
  std::string result(random() % (maxLength + 1), ' ');
  for (char& c : result) c = kAlphabet[random() % 4];
  return result;
}

// Up to `maxLength` bytes of the first `letters` (up to 32) of "ab.*" and 28 more: a trie's nodes
// then have more children than it compares at once (8) or scans (16).
std::string wideText(std::mt19937& random, std::size_t maxLength, std::size_t letters) {
  static constexpr char kAlphabet[] = "ab.*cdefghijklmnopqrstuvwxyz0123";
  static_assert(sizeof kAlphabet - 1 == 32);
  std::string result(random() % (maxLength + 1), ' ');
  for (char& c : result) c = kAlphabet[random() % letters];
  return result;
}

// Patterns and hosts over a four-letter alphabet share endings all the time, which is where a
// trie goes wrong: a split edge, a text ending inside another, duplicates of either kind. Lengths
// reach past every word a short list compares at once (8, 16 and 24 bytes) and past the longest
// host length it files on its own (64), and some hosts differ from a pattern in one byte only.
TEST(BypassIndexTest, AgreesWithTheInOrderScanOnRandomLists) {
  std::mt19937 random(20261222);
  bool wide = false;
  std::size_t letters = 4;
  const auto text = [&](std::size_t maxLength) {
    return wide ? wideText(random, maxLength, letters) : fourLetterText(random, maxLength);
  };
  const std::size_t maxLengths[] = {6, 30, 80};
  for (std::size_t round = 0; round < 3000; ++round) {
    // Short lists are scanned, longer ones walked in the trie: both kinds come up. Every tenth
    // list is long and of short texts over the wide alphabet, so that nodes have many children.
    wide = round % 10 == 9;
    letters = 6 + random() % 27;
    const std::size_t maxLength = wide ? 3 : maxLengths[round % 3];
    std::vector<std::string> patterns(wide ? 100 + random() % 200 : random() % 24);
    for (std::string& pattern : patterns) {
      pattern = text(maxLength);
      // Most of a wide list under one ending, so that a node below the root has many children.
      if (wide && random() % 4 != 0) pattern += ".ab";
    }
    const BypassIndex index(patterns);
    const PatternList list(patterns);
    ASSERT_EQ(list.size(), patterns.size());
    for (std::size_t i = 0; i < patterns.size(); ++i) ASSERT_EQ(list[i], patterns[i]);
    // The same list from two halves, one appended to the other.
    const auto half = static_cast<std::ptrdiff_t>(patterns.size() / 2);
    PatternList joined(std::vector<std::string>(patterns.begin(), patterns.begin() + half));
    joined.append(PatternList(std::vector<std::string>(patterns.begin() + half, patterns.end())));
    ASSERT_EQ(joined.size(), patterns.size());
    for (std::size_t i = 0; i < patterns.size(); ++i) ASSERT_EQ(joined[i], patterns[i]);
    const BypassTrie trie(list);
    std::optional<BypassFew> few;
    if (BypassFew::fits(list)) few.emplace(list);
    for (int probe = 0; probe < 40; ++probe) {
      // Half of the hosts are built from a pattern, so that matches are common.
      std::string host = text(maxLength + 1);
      if (probe % 2 == 0 && !patterns.empty()) {
        std::string pattern = patterns[random() % patterns.size()];
        if (!pattern.empty() && pattern.front() == '*') pattern.erase(0, 1);
        host = text(2) + pattern;
        if (probe % 4 == 0 && !host.empty()) host[random() % host.size()] ^= 1;
      }
      ASSERT_EQ(indexed(index, host), scanned(patterns, host))
          << "host \"" << host << "\" in a list of " << patterns.size();
      ASSERT_EQ(index.matches(host), scanned(patterns, host) >= 0);
      // Each structure on its own, the trie on short lists too.
      const auto position = [](std::size_t found) {
        return found == BypassTrie::kNone ? std::ptrdiff_t{-1} : static_cast<std::ptrdiff_t>(found);
      };
      ASSERT_EQ(position(index.firstMatch(host)), scanned(patterns, host)) << host;
      // The pattern matches() stops at matches by itself, and is the first of its text.
      const std::size_t any = index.anyMatch(host);
      ASSERT_EQ(any == BypassIndex::kNone, scanned(patterns, host) < 0) << host;
      if (any != BypassIndex::kNone) {
        ASSERT_EQ(scanned({patterns[any]}, host), 0) << host;
        ASSERT_EQ(std::find(patterns.begin(), patterns.end(), patterns[any]) - patterns.begin(),
                  static_cast<std::ptrdiff_t>(any))
            << host;
      }
      ASSERT_EQ(position(trie.firstMatch(host, list, false)), scanned(patterns, host)) << host;
      ASSERT_EQ(trie.firstMatch(host, list, true) != BypassTrie::kNone,
                scanned(patterns, host) >= 0);
      if (few) {
        ASSERT_EQ(position(few->scanFew(host, list)), scanned(patterns, host)) << host;
      }
    }
  }
}

// Long lists over few bytes: the sort that builds the trie splits and merges ranges of equal
// endings, duplicates among them, which short lists never reach.
TEST(BypassIndexTest, LongListsAgreeWithTheInOrderScan) {
  std::mt19937 random(20261224);
  const auto text = [&random](std::size_t maxLength) { return fourLetterText(random, maxLength); };
  for (const std::size_t count : {std::size_t{100}, std::size_t{1000}, std::size_t{5000}}) {
    std::vector<std::string> patterns(count);
    for (std::string& pattern : patterns) {
      pattern = text(random() % 2 == 0 ? 6 : 20);
      // The trie sorts on byte values: the lowest and the highest among them as well.
      if (random() % 4 == 0) std::replace(pattern.begin(), pattern.end(), 'a', '\0');
      if (random() % 4 == 0) std::replace(pattern.begin(), pattern.end(), 'b', '\xff');
    }
    const PatternList list(patterns);
    const BypassTrie trie(list);
    for (int probe = 0; probe < 400; ++probe) {
      std::string host = text(16);
      if (probe % 2 == 0) {
        std::string pattern = patterns[random() % patterns.size()];
        if (!pattern.empty() && pattern.front() == '*') pattern.erase(0, 1);
        host = text(3) + pattern;
      }
      const std::size_t found = trie.firstMatch(host, list, false);
      ASSERT_EQ(
          found == BypassTrie::kNone ? std::ptrdiff_t{-1} : static_cast<std::ptrdiff_t>(found),
          scanned(patterns, host))
          << "host \"" << host << "\" in a list of " << count;
    }
  }
}

}  // namespace
}  // namespace foundation::httpproxy
