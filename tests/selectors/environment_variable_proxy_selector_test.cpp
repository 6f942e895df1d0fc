/*
 * Pins down how the override selector turns four looked-up strings into at most one proxy. Most
 * tests feed a map through lookupIn and compare the text that describe makes of the answer. Others
 * pass function objects that count, log or throw, to show when and in which order the factory
 * asks. The variables are read while the factory runs, so a lookup or locale under test has to be
 * in place before that call.
 */
#include "selectors/environment_variable_proxy_selector.h"

#include <gtest/gtest.h>

#include <functional>
#include <locale>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "httpproxy/proxy_selector.h"

namespace foundation::httpproxy {
namespace {

using Variables = std::map<std::string, std::string>;

// The returned function keeps its own copy of the map, so it may outlive the argument. A missing
// name gives an empty string, the same as a variable set to nothing.
std::function<std::string(const std::string&)> lookupIn(Variables variables) {
  return [variables](const std::string& name) {
    const auto found = variables.find(name);
    return found == variables.end() ? std::string() : found->second;
  };
}

// The answer written as "host:port user:password" (or "host:port"), or "empty".
std::string describe(const ProxyList& list) {
  // This return has to come first: std::next and front below need at least one entry.
  if (list.empty()) return "empty";
  EXPECT_EQ(std::next(list.begin()), list.end()) << "more than one proxy";
  const Proxy& proxy = list.front();
  std::string text = proxy.getHost() + ":" + std::to_string(proxy.getPort());
  // A null pointer means no credentials. With a user name but no password the text ends in a bare
  // colon, as in "proxy1:800 user1:".
  if (const ProxyCredentials* credentials = proxy.getCredentials()) {
    text += " " + credentials->getUsername() + ":" + credentials->getPassword();
  }
  return text;
}

std::string answerFor(const Variables& variables) {
  return describe(
      environmentVariableOverrideProxySelector(lookupIn(variables))->select("http://x/"));
}

TEST(OverrideSelectorTest, TheFourVariablesDecide) {
  // Host and port are both needed for an answer. The password counts only beside a user name: a
  // user name alone gives credentials with an empty password, a password alone gives none.
  const std::pair<Variables, std::string> cases[] = {
      {{}, "empty"},
      {{{"QX_PROXY_HOST", "proxy1"}, {"QX_PROXY_USERNAME", "user1"}, {"QX_PROXY_PASSWORD", "pw"}},
       "empty"},
      {{{"QX_PROXY_PORT", "800"}, {"QX_PROXY_USERNAME", "user1"}, {"QX_PROXY_PASSWORD", "pw"}},
       "empty"},
      {{{"QX_PROXY_HOST", "proxy1"}, {"QX_PROXY_PORT", "800"}}, "proxy1:800"},
      {{{"QX_PROXY_HOST", "proxy1"},
        {"QX_PROXY_PORT", "800"},
        {"QX_PROXY_USERNAME", "user1"},
        {"QX_PROXY_PASSWORD", "pw"}},
       "proxy1:800 user1:pw"},
      {{{"QX_PROXY_HOST", "proxy1"}, {"QX_PROXY_PORT", "800"}, {"QX_PROXY_USERNAME", "user1"}},
       "proxy1:800 user1:"},
      {{{"QX_PROXY_HOST", "proxy1"}, {"QX_PROXY_PORT", "800"}, {"QX_PROXY_PASSWORD", "pw"}},
       "proxy1:800"},
      // The host is taken as it is: not trimmed, not parsed.
      {{{"QX_PROXY_HOST", " proxy1 "}, {"QX_PROXY_PORT", "800"}}, " proxy1 :800"},
      {{{"QX_PROXY_HOST", " "}, {"QX_PROXY_PORT", "800"}}, " :800"},
      {{{"QX_PROXY_HOST", "http://proxy1:81"}, {"QX_PROXY_PORT", "800"}}, "http://proxy1:81:800"},
  };
  for (const auto& [variables, expected] : cases) EXPECT_EQ(answerFor(variables), expected);
}

TEST(OverrideSelectorTest, PortText) {
  // Accepted text is decimal digits with at most one leading plus, for a value from 0 to 65535.
  // Leading zeros do not make it octal, so "080" is 80, and a minus is refused even in "-0". The
  // literal holding \x85 is written in two pieces because a hex escape would otherwise swallow the
  // digits after it.
  const std::pair<const char*, const char*> cases[] = {
      {"0", "proxy1:0"},
      {"65535", "proxy1:65535"},
      {"080", "proxy1:80"},
      {"+800", "proxy1:800"},
      {"-1", "empty"},
      {"-0", "empty"},
      {"65536", "empty"},
      {"-65536", "empty"},
      {" 800", "empty"},
      {"800 ", "empty"},
      {"800x", "empty"},
      {"0x50", "empty"},
      {"8e2", "empty"},
      {"+", "empty"},
      {"-", "empty"},
      {"++800", "empty"},
      {"", "empty"},
      // A leading byte below '0' before five or more digits used to overflow inside the
      // converter (undefined behaviour, caught by UBSan).
      {" 12345", "empty"},
      {"\t65535", "empty"},
      {"+ 12345", "empty"},
      {"/99999", "empty"},
      {"-12345", "empty"},
      {"+065535", "proxy1:65535"},
      // The converter reads from the end: a byte below '0' after five digits overflowed too.
      {"+0\x85"
       "65535",
       "empty"},
      {"1/12345", "empty"},
      {"00000000000000003128", "proxy1:3128"},
  };
  for (const auto& [port, expected] : cases) {
    EXPECT_EQ(answerFor({{"QX_PROXY_HOST", "proxy1"}, {"QX_PROXY_PORT", port}}), expected)
        << "port text '" << port << "'";
  }
}

// Digit grouping as a locale may define it: "8.080" for 8080.
class GroupingNumpunct : public std::numpunct<char> {
 protected:
  char do_thousands_sep() const override { return '.'; }
  // The string holds the byte 3, not the character '3': groups of three digits counted from the
  // right, with the last size repeating.
  std::string do_grouping() const override { return "\3"; }
};

TEST(OverrideSelectorTest, PortTextFollowsTheLocalesDigitGrouping) {
  // The new locale owns the facet and deletes it, and global returns the locale it replaces.
  const std::locale previous =
      std::locale::global(std::locale(std::locale::classic(), new GroupingNumpunct));
  std::vector<std::string> answers;
  // The factory must run while the grouping locale is installed. "8.080" splits into 8 and 080 and
  // reads as 8080, while "1.23456" has five digits in its last group and is refused. Text without
  // separators is still accepted.
  for (const char* port : {"8.080", "65.535", "1.23456", "0.065.535", "8080", ".8080"}) {
    answers.push_back(answerFor({{"QX_PROXY_HOST", "proxy1"}, {"QX_PROXY_PORT", port}}));
  }
  std::locale::global(previous);
  EXPECT_EQ(answers, (std::vector<std::string>{"proxy1:8080", "proxy1:65535", "empty", "empty",
                                               "proxy1:8080", "empty"}));
  // With the earlier locale back, the same text is no longer a port.
  EXPECT_EQ(answerFor({{"QX_PROXY_HOST", "proxy1"}, {"QX_PROXY_PORT", "8.080"}}), "empty");
}

TEST(OverrideSelectorTest, LooksUpFourNamesOnceEachInOrderDuringTheFactoryOnly) {
  // Copies of the lambda share this vector through the pointer, so calls made through a copied
  // function are logged too.
  auto calls = std::make_shared<std::vector<std::string>>();
  const auto selector = environmentVariableOverrideProxySelector([calls](const std::string& name) {
    calls->push_back(name);
    return std::string(name == "QX_PROXY_PORT" ? "1" : "x");
  });
  const std::vector<std::string> expected{"QX_PROXY_HOST", "QX_PROXY_PORT", "QX_PROXY_USERNAME",
                                          "QX_PROXY_PASSWORD"};
  EXPECT_EQ(*calls, expected);
  for (const char* url : {"", "http://a/", "ftp://b:abc/"}) {
    EXPECT_EQ(describe(selector->select(url)), "x:1 x:x") << url;
  }
  // Three select calls have added nothing to the log.
  EXPECT_EQ(*calls, expected);
}

// The host lookup raises seen to 1. The port lookup raises it to 2 in the copy alone, so the user
// name lookup sees 2 and the password lookup 3. A shared counter would give user3:user4 instead.
TEST(OverrideSelectorTest, PortIsLookedUpOnACopyOfTheFunctionObject) {
  // State changed during the port lookup stays in the copy.
  struct Counting {
    int seen = 0;
    std::string operator()(const std::string& name) {
      ++seen;
      if (name == "QX_PROXY_PORT") return "80";
      return name == "QX_PROXY_HOST" ? "proxy1" : "user" + std::to_string(seen);
    }
  };
  EXPECT_EQ(describe(environmentVariableOverrideProxySelector(Counting())->select("")),
            "proxy1:80 user2:user3");
}

TEST(OverrideSelectorTest, PortLookupFailureOnlyMakesThePortUnusable) {
  std::vector<std::string> calls;
  const auto selector = environmentVariableOverrideProxySelector([&calls](const std::string& name) {
    calls.push_back(name);
    if (name == "QX_PROXY_PORT") throw std::runtime_error("no port");
    return std::string("x");
  });
  EXPECT_EQ(describe(selector->select("")), "empty");
  // The user name and password are still looked up after the port lookup has thrown.
  EXPECT_EQ(calls.size(), 4u);
}

TEST(OverrideSelectorTest, OtherLookupFailuresLeaveTheFactory) {
  for (const char* failing : {"QX_PROXY_HOST", "QX_PROXY_USERNAME", "QX_PROXY_PASSWORD"}) {
    std::vector<std::string> calls;
    const auto lookup = [&calls, failing](const std::string& name) {
      calls.push_back(name);
      if (name == failing) throw std::runtime_error(name);
      // "1" is a usable value for all four names, the port included, so the chosen name is the
      // sole cause of failure.
      return std::string("1");
    };
    try {
      (void)environmentVariableOverrideProxySelector(lookup);
      ADD_FAILURE() << "no exception for " << failing;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), failing);
    }
    EXPECT_EQ(calls.back(), failing) << "no lookup after the failing one";
  }
}

TEST(OverrideSelectorTest, EmptyLookupFunctionIsRefused) {
  // The null pointer becomes an empty std::function, and the factory itself throws before there is
  // a selector.
  EXPECT_THROW((void)environmentVariableOverrideProxySelector(nullptr), std::bad_function_call);
}

TEST(OverrideSelectorTest, InACompositeAnEmptyAnswerContributesNothing) {
  const auto direct = directConnectionSelector();
  const auto composite =
      compositeProxySelector({environmentVariableOverrideProxySelector(lookupIn({})), direct});
  const ProxyList answer = composite->select("http://x/");
  // The override selector without variables answers an empty list, so the direct entry stands
  // alone.
  EXPECT_EQ(std::vector<Proxy>(answer.begin(), answer.end()), std::vector<Proxy>{Proxy::NO_PROXY});
  // The one child left to ask is the composite itself; with two to ask, it is not.
  EXPECT_EQ(composite, direct);
  // The same child given twice counts as two, so a separate composite is built; the comparison is
  // of pointers, not of answers.
  EXPECT_NE(compositeProxySelector(
                {environmentVariableOverrideProxySelector(lookupIn({})), direct, direct}),
            direct);
}

}  // namespace
}  // namespace foundation::httpproxy
