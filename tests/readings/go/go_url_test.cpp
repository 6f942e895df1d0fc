#include "readings/go/go_url.h"

#include <gtest/gtest.h>

namespace foundation::httpproxy::readings {
namespace {

// Proxy values as Go reads them; the peers test proves them against Go itself.
TEST(GoURLTest, ProxyValues) {
  struct Case {
    const char* value;
    const char* scheme;  // null: no proxy
    const char* host;
    const char* port;
    const char* user = nullptr;
    const char* password = "";
  };
  const Case cases[] = {
      {"http://proxy:3128", "http", "proxy", "3128"},
      {"proxy:3128", "http", "proxy", "3128"},  // retried with http:// in front
      {"proxy", "http", "proxy", ""},
      {"1.2.3.4:3128", "http", "1.2.3.4", "3128"},
      {"HTTP://Proxy:1", "http", "Proxy", "1"},
      {"socks5://s:1080", "socks5", "s", "1080"},
      {"https://p", "https", "p", ""},
      {"http://al%40ce:p%3Ass@proxy:1", "http", "proxy", "1", "al@ce", "p:ss"},
      {"http://a:b@c@proxy:1", "http", "proxy", "1", "a", "b@c"},  // the last '@' ends the user
      {"http://alice@proxy:1", "http", "proxy", "1", "alice", ""},
      {"http://[2001:db8::1]:3128", "http", "2001:db8::1", "3128"},
      {"http://proxy:", "http", "proxy", ""},
      {"http://proxy:99999", "http", "proxy", "99999"},  // no range check
      {"ftp://proxy:21", "http", "ftp", ""},             // "http://ftp://proxy:21" parses
      // A value that does not parse is retried as "http://" and the value, whose host is then
      // the value's scheme: Go's own answer, checked against Go.
      {"http://proxy:abc", "http", "http", ""},
      {"http://pro xy:1", "http", "http", ""},
      {"http://a b@proxy:1", "http", "http", ""},
      // The bytes a host and user information may hold as they are, and one that neither may.
      {"http://pro~xy_1!$:1", "http", "pro~xy_1!$", "1"},
      {"http://pro{xy:1", "http", "http", ""},
      {"http://a~!$&'()*+,;=%41@proxy:1", "http", "proxy", "1", "a~!$&'()*+,;=A", ""},
      {"http://a{b@proxy:1", "http", "http", ""},
      {"http://proxy\x01:1", nullptr, "", ""},
      {"", nullptr, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::optional<GoURL> url = parseGoProxy(c.value, false);
    ASSERT_EQ(url.has_value(), c.scheme != nullptr);
    if (!url) continue;
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->hostname, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->hasUser, c.user != nullptr);
    if (c.user) {
      EXPECT_EQ(url->username, c.user);
      EXPECT_EQ(url->password, c.password);
    }
  }
}

// Since Go 1.23 a value keeps any scheme, and is retried with "http://" in front only when it
// has no scheme or no host.
TEST(GoURLTest, ProxyValuesKeepAnyScheme) {
  struct Case {
    const char* value;
    const char* scheme;
    const char* host;
    const char* port;
  };
  const Case cases[] = {
      {"socks5h://proxy:1080", "socks5h", "proxy", "1080"},
      {"ftp://proxy:21", "ftp", "proxy", "21"},
      {"proxy:3128", "http", "proxy", "3128"},     // the scheme "proxy" has no host
      {"http:///proxy:3128", "http", "http", ""},  // no host: "http://http:///proxy:3128"
      {"//proxy", "http", "", ""},                 // no scheme; the retry has no host either
      {"http://proxy:abc", "http", "http", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::optional<GoURL> url = parseGoProxy(c.value, true);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->hostname, c.host);
    EXPECT_EQ(url->port, c.port);
  }
}

// Request hosts as url.Hostname() gives them.
TEST(GoURLTest, Hostnames) {
  EXPECT_EQ(goHostname("[fe80::1%25eth0]"), "fe80::1%eth0");
  EXPECT_EQ(goHostname("[1000::%25.example.com]"), "1000::%.example.com");
  EXPECT_EQ(goHostname("b%C3%BCcher.example"),
            "b\xC3\xBC"
            "cher.example");
  EXPECT_EQ(goHostname("100%25.example"), "100%.example");
  EXPECT_EQ(goHostname("%41.example"), std::nullopt);  // an escaped ASCII letter
  EXPECT_EQ(goHostname("a%2"), std::nullopt);
}

}  // namespace
}  // namespace foundation::httpproxy::readings
