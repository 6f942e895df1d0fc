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
    const std::optional<GoURL> url = parseGoProxy(c.value);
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

}  // namespace
}  // namespace foundation::httpproxy::readings
