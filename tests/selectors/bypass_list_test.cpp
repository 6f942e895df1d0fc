#include "selectors/bypass_list.h"

#include <locale>

#include "patterns/bypass_reference.h"
#include "selectors/environment_fixture.h"
#include "selectors/test_locale.h"

namespace foundation::httpproxy {
namespace {

using Patterns = std::vector<std::string>;

Patterns texts(const PatternList& list) {
  Patterns result;
  for (std::size_t i = 0; i < list.size(); ++i) result.emplace_back(list[i]);
  return result;
}

TEST(SplitListTest, TrimsAndDropsEmptyPieces) {
  const std::pair<std::string, Patterns> cases[] = {
      {"", {}},
      {"  ,  ,, \t", {}},
      {"a, b ,,c", {"a", "b", "c"}},
      {",a,b,", {"a", "b"}},
      {"\tintra.example\n", {"intra.example"}},
      {"\r\v\fa\f\v\r", {"a"}},
      {"a;b", {"a;b"}},
      {"a b", {"a b"}},
      {"Intra.EXAMPLE", {"Intra.EXAMPLE"}},
      {"a,a", {"a", "a"}},
      // No byte from 0x80 up is white space in the classic locale.
      {"\xA0"
       "a\xA0",
       {"\xA0"
        "a\xA0"}},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(splitList(value, ","), expected) << '"' << value << '"';
    EXPECT_EQ(texts(splitPatterns(value, ",")), expected) << '"' << value << '"';
  }
  EXPECT_EQ(splitList("a;b, c", ";,"), (Patterns{"a", "b", "c"}));
  EXPECT_EQ(texts(splitPatterns("a;b, c", ";,")), (Patterns{"a", "b", "c"}));
  EXPECT_EQ(texts(splitPatterns(",,a,", ",,")), (Patterns{"a"}));  // a separator named twice
}

TEST(SplitListTest, TrimsWhiteSpaceOfTheProcessWideLocale) {
  const ScopedTestLocale locale;
  EXPECT_EQ(splitList("\xA0"
                      "a\xA0,\xA0,b",
                      ","),
            (Patterns{"a", "b"}));
}

using ReadListVariableTest = EnvironmentFixture;

TEST_F(ReadListVariableTest, ReadsNoProxyWithItsFallBack) {
  EXPECT_EQ(readListVariable("no_proxy"), Patterns{});
  set("NO_PROXY", "intra.example");
  EXPECT_EQ(readListVariable("no_proxy"), Patterns{"intra.example"});
  set("no_proxy", "");
  EXPECT_EQ(readListVariable("no_proxy"), Patterns{});
  set("no_proxy", " a , .b ");
  EXPECT_EQ(readListVariable("no_proxy"), (Patterns{"a", ".b"}));
}

TEST(MatchesBypassListTest, PatternKinds) {
  struct Case {
    std::string pattern;
    std::string host;
    bool matches;
  };
  const Case cases[] = {
      {"*", "anything.example", true},
      {"*", "", true},
      {"*", "localhost", true},
      {"*.intra.example", "web.intra.example", true},
      {"*.intra.example", "a.b.intra.example", true},
      {"*.intra.example", "intra.example", false},
      {"*intra.example", "intra.example", true},
      {"*intra.example", "web.intra.example", true},
      {"*intra.example", "notintra.example", true},
      {".intra.example", "web.intra.example", true},
      {".intra.example", "intra.example", false},
      {".intra.example", "notintra.example", false},
      {"intra.example", "intra.example", true},
      {"intra.example", "web.intra.example", false},
      {"intra.example", "Intra.example", false},
      {"INTRA.EXAMPLE", "intra.example", false},
      {"intra.example", "intra.example.", false},
      {"intra.example", "intra.exampl", false},
      {"intra.example:81", "intra.example", false},
      {"10.0.0.0/8", "10.1.2.3", false},
      {"192.168.1.10", "192.168.1.10", true},
      {"192.168.1.10", "192.168.1.100", false},
      {"[::1]", "[::1]", true},
      {"::1", "[::1]", false},
      {".example", "", false},
      {"*.example", "", false},
      {"example", "", false},
      {"a*b", "a*b", true},
      {"a*b", "axb", false},
      {"**", "*", true},
      {"**", "x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchesBypassList({c.pattern}, c.host), c.matches)
        << "pattern " << c.pattern << ", host " << c.host;
  }
}

TEST(MatchesBypassListTest, Lists) {
  EXPECT_FALSE(matchesBypassList({}, ""));
  EXPECT_FALSE(matchesBypassList({}, "a.example"));
  EXPECT_TRUE(matchesBypassList({"a.example", "*"}, "c.example"));
  EXPECT_FALSE(matchesBypassList({"a.example", "b.example"}, "c.example"));
  EXPECT_TRUE(matchesBypassList({"a.example", "b.example"}, "b.example"));
  EXPECT_TRUE(matchesBypassList({"", "a.example"}, "a.example"));
  EXPECT_FALSE(matchesBypassList({"", "a.example"}, ""));
  EXPECT_FALSE(matchesBypassList({""}, "x"));
}

TEST(FindBypassPatternTest, NamesTheFirstMatchingPattern) {
  const Patterns patterns{"a.example", ".example", "*"};
  EXPECT_EQ(findBypassPattern(patterns, "b.example"), &patterns[1]);
  EXPECT_EQ(findBypassPattern(patterns, "a.example"), &patterns[0]);
  EXPECT_EQ(findBypassPattern(patterns, "other"), &patterns[2]);
  EXPECT_EQ(findBypassPattern({"a"}, "b"), nullptr);
}

}  // namespace
}  // namespace foundation::httpproxy
