#include "parsing/url_components.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace foundation::httpproxy {
namespace {

struct ParseCase {
  std::string input;
  std::string scheme;
  std::string host;
  int port;
  bool present = false;
  std::string username = "";
  std::string password = "";
};

TEST(ParseURLTest, SplitsIntoComponents) {
  const ParseCase cases[] = {
      {"", "", "", -1},
      {"proxy", "", "proxy", -1},
      {"proxy:81", "", "proxy", 81},
      {"http://proxy", "http", "proxy", 80},
      {"https://proxy/", "https", "proxy", 443},
      {"ftp://proxy", "ftp", "proxy", 21},
      {"HTTP://Proxy", "HTTP", "Proxy", -1},
      {"socks5://proxy", "socks5", "proxy", -1},
      {"http://proxy:81/a/b?c=d#e", "http", "proxy", 81},
      {"http://proxy?x", "http", "proxy", 80},
      {"http://proxy#x:1", "http", "proxy", 80},
      {"http://", "http", "", 80},
      {"://proxy", "", "proxy", -1},
      {"http://[::1]:81/", "http", "[::1]", 81},
      {"http://[::1]/", "http", "[::1]", 80},
      {"http://[::1]x", "http", "[::1]", 80},
      {"http://[::1", "http", "", 80},
      {"proxy:81abc", "", "proxy", 81},
      {"proxy: 81", "", "proxy", 81},
      {"proxy:\t\n81", "", "proxy", 81},
      {"proxy:+81", "", "proxy", 81},
      {"proxy:0", "", "proxy", 0},
      {"proxy:-1", "", "proxy", -1},
      {"proxy:65535", "", "proxy", 65535},
      {"proxy:99999", "", "proxy", 99999},
      {"proxy:2147483647", "", "proxy", 2147483647},
      {"proxy:-2147483648", "", "proxy", -2147483647 - 1},
      {"proxy:00000000000000000081", "", "proxy", 81},
      {"http://proxy:81:82", "http", "proxy", 81},
      {"proxy/x?u=http://y", "proxy/x?u=http", "y", -1},
      {"a@b@proxy", "", "b@proxy", -1, true, "a", ""},
      {"@proxy", "", "proxy", -1, true, "", ""},
      {"http://user:pa:ss@proxy:81", "http", "proxy", 81, true, "user", "pa:ss"},
      {"http://user@proxy", "http", "proxy", 80, true, "user", ""},
      {"http://:@proxy", "http", "proxy", 80, true, "", ""},
      {"http://u:p@[::1]:81", "http", "[::1]", 81, true, "u", "p"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE("input: " + c.input);
    const URLComponents parts = parseURL(c.input);
    EXPECT_EQ(parts.scheme, c.scheme);
    EXPECT_EQ(parts.host, c.host);
    EXPECT_EQ(parts.port, c.port);
    EXPECT_EQ(parts.userInfo.present, c.present);
    EXPECT_EQ(parts.userInfo.username, c.username);
    EXPECT_EQ(parts.userInfo.password, c.password);
  }
}

// Ports are read eight bytes at a time where eight bytes follow the colon: the same port must
// come out whatever follows it, and whichever way it is read.
TEST(ParseURLTest, PortsReadTheSameWithLongerTextAfterThem) {
  const std::pair<const char*, int> ports[] = {
      {"0", 0},
      {"8", 8},
      {"81", 81},
      {"0080", 80},
      {"65535", 65535},
      {"1234567", 1234567},
      {"12345678", 12345678},
      {"123456789", 123456789},
      {"0000000000081", 81},
      {"2147483647", 2147483647},
      {"81abcdefgh", 81},
      {"81 ", 81},
  };
  const char* tails[] = {"", "/", "/index.html", "?query=a-long-one", "#fragment-text", "/a@b:c"};
  for (const auto& [port, value] : ports) {
    for (const char* tail : tails) {
      const std::string url = std::string("http://proxy.example:") + port + tail;
      SCOPED_TRACE(url);
      const URLComponents parts = parseURL(url);
      EXPECT_EQ(parts.host, "proxy.example");
      EXPECT_EQ(parts.port, value);
    }
  }
  for (const char* tail : tails) {
    EXPECT_THROW((void)parseURL(std::string("http://proxy.example:") + tail + "xxxxxxxx"),
                 std::invalid_argument)
        << tail;
    EXPECT_THROW((void)parseURL(std::string("http://proxy.example:2147483648") + tail),
                 std::out_of_range)
        << tail;
  }
}

TEST(ParseURLTest, PortThatIsNoNumberThrowsAsStoiDoes) {
  const char* invalid[] = {"proxy:",  "proxy:abc", "::1",     "http:/proxy",          "proxy:+",
                           "proxy:-", "proxy:+-1", "proxy: ", "http://user:p/w@proxy"};
  for (const char* input : invalid) {
    SCOPED_TRACE(input);
    try {
      (void)parseURL(input);
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "stoi");
    }
  }
  const char* outOfRange[] = {"proxy:2147483648", "proxy:-2147483649",
                              "proxy:99999999999999999999999"};
  for (const char* input : outOfRange) {
    SCOPED_TRACE(input);
    try {
      (void)parseURL(input);
      ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "stoi");
    }
  }
}

TEST(ParseURLTest, PasswordWithPathCharacterCutsTheAuthority) {
  // The '/' ends the authority before the '@' is seen: the user name becomes the host and the
  // password's first characters the port.
  const URLComponents parts = parseURL("http://user:81x/y@proxy");
  EXPECT_EQ(parts.host, "user");
  EXPECT_EQ(parts.port, 81);
  EXPECT_FALSE(parts.userInfo.present);
}

TEST(DefaultPortForSchemeTest, KnowsThreeSchemesExactly) {
  EXPECT_EQ(defaultPortForScheme("http"), 80);
  EXPECT_EQ(defaultPortForScheme("https"), 443);
  EXPECT_EQ(defaultPortForScheme("ftp"), 21);
  for (const char* other : {"", "HTTP", "Https", "http ", "ws", "socks5"}) {
    EXPECT_EQ(defaultPortForScheme(other), -1) << other;
  }
}

TEST(SplitAtFirstColonTest, SplitsAtTheFirstColonOnly) {
  using Halves = std::pair<std::string, std::string>;
  EXPECT_EQ(splitAtFirstColon(""), Halves("", ""));
  EXPECT_EQ(splitAtFirstColon("user"), Halves("user", ""));
  EXPECT_EQ(splitAtFirstColon("user:"), Halves("user", ""));
  EXPECT_EQ(splitAtFirstColon(":pw"), Halves("", "pw"));
  EXPECT_EQ(splitAtFirstColon("user:p:w"), Halves("user", "p:w"));
}

TEST(PercentDecodeTest, DecodesOnlyCompleteEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"%41%62", "Ab"},
      {"%3a%3A", "::"},
      {"%", "%"},
      {"%4", "%4"},
      {"%4g", "%4g"},
      {"%%41", "%A"},
      {"100%", "100%"},
      {"%2541", "%41"},
      {"a%00b", std::string("a\0b", 3)},
      {"%FF", "\xFF"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(percentDecode(input), expected) << input;
}

}  // namespace
}  // namespace foundation::httpproxy
