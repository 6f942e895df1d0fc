/*
 * Checks how a proxy variable is found in the process environment: the name is tried as given,
 * then in upper case if that name is unset, and a set but empty value ends the search. The fixture
 * tests change variables through set() and unset(), then compare the plain, optional, traced and
 * in-place readings with each other. The last test replaces the whole environ array, since
 * setenv() cannot give one name two values.
 */
#include "environment/environment.h"

#include <unistd.h>

#include <vector>

#include <httpproxy/proxy_selector.h>

#include "selectors/environment_fixture.h"
#include "selectors/test_locale.h"

namespace foundation::httpproxy {
namespace {

using EnvironmentTest = EnvironmentFixture;

TEST_F(EnvironmentTest, LowerCaseFirstThenUpperCaseOnlyWhenUnset) {
  // Needs both spellings unset at the start. An unset variable reads as an empty string here.
  EXPECT_EQ(getEnvironmentVariable("http_proxy"), "");

  set("HTTP_PROXY", "proxy2:900");
  EXPECT_EQ(getEnvironmentVariable("http_proxy"), "proxy2:900");

  set("http_proxy", "proxy1:800");
  EXPECT_EQ(getEnvironmentVariable("http_proxy"), "proxy1:800");

  set("http_proxy", "");
  // Set but empty is not unset: the empty value hides proxy2:900, which stays readable under its
  // own name.
  EXPECT_EQ(getEnvironmentVariable("http_proxy"), "");
  EXPECT_EQ(getEnvironmentVariable("HTTP_PROXY"), "proxy2:900");
}

TEST_F(EnvironmentTest, TraceShowsEachNameTried) {
  set("NO_PROXY", "a");
  auto lookups = traceEnvironmentVariable("no_proxy");
  ASSERT_EQ(lookups.size(), 2u);
  EXPECT_EQ(lookups[0].name, "no_proxy");
  EXPECT_EQ(lookups[0].value, std::nullopt);
  EXPECT_EQ(lookups[1].name, "NO_PROXY");
  EXPECT_EQ(lookups[1].value, "a");
  EXPECT_EQ(valueOf(lookups), "a");

  set("no_proxy", "");
  // The search stops at the first name that is set, so NO_PROXY leaves no record, and the empty
  // value is kept as "" rather than std::nullopt.
  lookups = traceEnvironmentVariable("no_proxy");
  ASSERT_EQ(lookups.size(), 1u);
  EXPECT_EQ(lookups[0].value, "");

  // An upper-case name is looked up a second time, unchanged.
  unset("FTP_PROXY");
  lookups = traceEnvironmentVariable("FTP_PROXY");
  ASSERT_EQ(lookups.size(), 2u);
  EXPECT_EQ(lookups[1].name, "FTP_PROXY");
  EXPECT_EQ(valueOf(lookups), "");
}

// The value read in place is the one the traced lookup decides on, in every state of the two
// names.
TEST_F(EnvironmentTest, InPlaceValueFollowsTheSameLookup) {
  // Three states for each name give nine combinations. Both names share the value "a,b", so the
  // checks after the loop use distinct values to tell which name answered.
  const std::optional<std::string> states[] = {std::nullopt, "", "a,b"};
  for (const auto& lower : states) {
    for (const auto& upper : states) {
      lower ? set("no_proxy", *lower) : unset("no_proxy");
      upper ? set("NO_PROXY", *upper) : unset("NO_PROXY");
      EXPECT_EQ(environmentValueInPlace("no_proxy"), valueOf(traceEnvironmentVariable("no_proxy")))
          << lower.value_or("(unset)") << " " << upper.value_or("(unset)");
    }
  }
  set("no_proxy", "");
  set("NO_PROXY", "upper");
  EXPECT_EQ(environmentValueInPlace("no_proxy"), "");
  unset("no_proxy");
  EXPECT_EQ(environmentValueInPlace("no_proxy"), "upper");
}

TEST_F(EnvironmentTest, MixedCaseNameFallsBackToUpperCaseOnly) {
  unset("Http_Proxy");
  set("http_proxy", "lower:1");
  // The names tried are Http_Proxy and HTTP_PROXY; the all-lower-case spelling is not among them,
  // so lower:1 stays unseen.
  EXPECT_EQ(getEnvironmentVariable("Http_Proxy"), "");
  set("HTTP_PROXY", "upper:2");
  EXPECT_EQ(getEnvironmentVariable("Http_Proxy"), "upper:2");
  set("Http_Proxy", "mixed:3");
  EXPECT_EQ(getEnvironmentVariable("Http_Proxy"), "mixed:3");
}

TEST_F(EnvironmentTest, ValuesComeBackByteForByte) {
  // Outer blanks, a newline and a lone \xE9, which is not valid UTF-8, would expose trimming or
  // re-encoding.
  const std::string value = " \tproxy1:800, proxy2 ,\n\xE9";
  set("no_proxy", value);
  EXPECT_EQ(getEnvironmentVariable("no_proxy"), value);
  EXPECT_EQ(findEnvironmentVariable("no_proxy"), value);
  EXPECT_EQ(findEnvironmentVariable("NO_PROXY"), std::nullopt);
}

TEST_F(EnvironmentTest, UpperCasesWithTheProcessWideLocale) {
  // In Latin-1, \xE9 and \xC9 are the two cases of one letter, so the fall-back name depends on
  // the locale.
  unset("\xE9_proxy");
  set("\xC9_PROXY", "proxy3:1");
  EXPECT_EQ(getEnvironmentVariable("\xE9_proxy"), "") << "the classic locale changes only a-z";
  const ScopedTestLocale locale;
  EXPECT_EQ(getEnvironmentVariable("\xE9_proxy"), "proxy3:1");
}

// A process whose environment names a variable twice, as execve() allows: getenv(), and so
// every reading, takes the first.
TEST(EnvironmentEntriesTest, ANameGivenTwiceKeepsItsFirstValue) {
  char first[] = "http_proxy=http://first.example:1";
  char second[] = "http_proxy=http://second.example:2";
  char other[] = "no_proxy=intra.example";
  char* entries[] = {first, other, second, nullptr};
  // The answers are collected first and checked only after environ is restored: a failing ASSERT
  // returns at once and would leave environ pointing into this function's dead stack frame.
  char** const saved = environ;
  environ = entries;
  const auto listed = environmentEntries();
  std::vector<ProxyList> answers;
  for (const ProxyReading reading :
       {ProxyReading::Library, ProxyReading::Curl, ProxyReading::Go, ProxyReading::Python}) {
    // Creation and select() both run under the replaced array, so it does not matter which of them
    // reads the variables.
    answers.push_back(systemProxySelector({reading, {}})->select("http://example.com/"));
  }
  environ = saved;
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].second, "http://first.example:1");
  EXPECT_EQ(listed[1].first, "no_proxy");
  for (const ProxyList& answer : answers) {
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer.front().getHost(), "first.example");
  }
}

}  // namespace
}  // namespace foundation::httpproxy
