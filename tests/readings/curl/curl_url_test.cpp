#include "readings/curl/curl_url.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"
#include "readings/reading_case.h"

namespace foundation::httpproxy::readings {
namespace {

// The expected values are libcurl 7.88's own, as the peers test asks it.
TEST(CurlURLTest, NumericIpv4Forms) {
  const std::pair<const char*, const char*> cases[] = {
      {"10.1.2.3", "10.1.2.3"},
      {"1.2.3", "1.2.0.3"},
      {"0x7f.1", "127.0.0.1"},
      {"0X7F.1", "127.0.0.1"},
      {"2130706433", "127.0.0.1"},
      {"4294967295", "255.255.255.255"},
      {"0xffffffff", "255.255.255.255"},
      {"0x0ffffffff", "255.255.255.255"},
      {"010.1.1.1", "8.1.1.1"},
      {"00.0.0.0", "0.0.0.0"},
      {"1.2.65535", "1.2.255.255"},
      {"1.16777215", "1.255.255.255"},
      {"4294967296", nullptr},
      {"256.1.1.1", nullptr},
      {"1.2.3.256", nullptr},
      {"1.2.65536", nullptr},
      {"09.1.1.1", nullptr},
      {"0x", nullptr},
      {"0x100.1", nullptr},
      {"077777777777", nullptr},
      {"1.2.3.4.", nullptr},
      {"1..2", nullptr},
      {"1.2.3.4.5", nullptr},
      {"1.2.3.4x", nullptr},
      {"+1.2.3.4", nullptr},
      {"", nullptr},
  };
  for (const auto& [text, expected] : cases) {
    const std::optional<std::uint32_t> parsed = parseCurlIpv4(text);
    if (expected == nullptr) {
      EXPECT_FALSE(parsed) << text;
    } else {
      ASSERT_TRUE(parsed) << text;
      EXPECT_EQ(formatIpv4(*parsed), expected) << text;
    }
  }
}

TEST(CurlURLTest, ProxyValues) {
  struct Case {
    const char* value;
    const char* scheme;  // null: refused
    const char* host = "";
    int port = -1;
    const char* user = nullptr;  // null: no user information
    const char* password = "";
  };
  const Case cases[] = {
      {"p.example", "http", "p.example"},
      {"HTTP://P.EXAMPLE.:1", "http", "P.EXAMPLE.", 1},
      {"http:/p.example", "http", "p.example"},
      {"http:///p.example", "http", "p.example"},
      {"http:////p.example", nullptr},
      {"socks5://s:1080", "socks5", "s", 1080},
      {"p.example:/", "p.example", "", -1},  // a scheme of that name, then no host
      {"p.example:0080", "http", "p.example", 80},
      {"p.example:65535", "http", "p.example", 65535},
      {"p.example:65536", nullptr},
      {"p.example:+80", nullptr},
      {"p.example:8x", nullptr},
      {"p.example:", nullptr},  // an empty port only after a scheme
      {"http://p.example:", "http", "p.example"},
      {"http://p.example:3128/x@y", "http", "p.example", 3128},
      {"http://u:p:w@p.example", "http", "p.example", -1, "u", "p:w"},
      {"http://u@p.example", "http", "p.example", -1, "u", ""},
      {"http://%41:%42@p:1", "http", "p", 1, "A", "B"},
      {"http://u:%zz@p:1", "http", "p", 1, "u", "%zz"},
      {"http://p.example\\@x", "http", "x", -1, "p.example\\", ""},
      {"http://u:p@p.example:3128@x", nullptr},  // the first '@' ends the user information
      {"http://[::1]:3", "http", "[::1]", 3},
      {"http://[::FFFF:1.2.3.4]", "http", "[::ffff:1.2.3.4]"},
      {"http://[::1]:", "http", "[::1]"},
      {"http://[1.2.3.4]", nullptr},
      {"http://[::1]x", nullptr},
      {"http://0x7f.1:1", "http", "127.0.0.1", 1},
      {"http://%31.2.3.4", "http", "1.2.3.4"},
      {"http://%70.example", "http", "p.example"},
      {"http://p%x", "http", "p%x"},
      {"http://p|x", "http", "p|x"},
      {"http://p.ex%2fample", nullptr},
      {"http://p*x", nullptr},
      {"http://p\\x", nullptr},
      {"http://u:p@", nullptr},
      {" p.example", nullptr},
      {"http://a b@p.example", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    const std::optional<CurlProxyValue> proxy = parseCurlProxy(c.value);
    if (c.scheme == nullptr) {
      EXPECT_FALSE(proxy) << c.value;
      continue;
    }
    if (std::string(c.host).empty()) {
      EXPECT_FALSE(proxy) << c.value;
      continue;
    }
    ASSERT_TRUE(proxy) << c.value;
    EXPECT_EQ(proxy->scheme, c.scheme) << c.value;
    EXPECT_EQ(proxy->host.text, c.host) << c.value;
    EXPECT_EQ(proxy->port, c.port) << c.value;
    EXPECT_EQ(proxy->hasUserInfo, c.user != nullptr) << c.value;
    if (c.user != nullptr) {
      EXPECT_EQ(proxy->user, c.user) << c.value;
      EXPECT_EQ(proxy->password, c.password) << c.value;
    }
  }
}

// The reading's rules, on environments where libcurl's answer is the point; the peers test
// covers the thousands more.
TEST(CurlReadingTest, AnswersAsLibcurl) {
  struct Case {
    std::map<std::string, std::string> environment;
    const char* url;
    const char* answer;  // "" for nothing proposed
    const char* version = "7.88";
  };
  const std::string proxy = "http://p.example:3128";
  // A name longer than the lookup's own buffer.
  const std::string longHost = "http://" + std::string(300, 'a') + ".example.com/";
  const Case cases[] = {
      {{{"http_proxy", proxy}, {"NO_PROXY", "example.com"}}, longHost.c_str(), "DIRECT"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "ample.com"}}, longHost.c_str(), "p.example:3128"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "10.0.0.0/8"}}, "http://10.1.2.3/", "DIRECT"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "10.0.0.0/8"}}, "http://0x0a010203/", "DIRECT"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "10.1.2.3/"}}, "http://10.1.2.3/", "DIRECT"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "10.0.0.0/0"}}, "http://10.1.2.3/", "p.example:3128"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "10.0.0.0/8x"}}, "http://10.1.2.3/", "DIRECT"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "2.3"}}, "http://10.1.2.3/", "p.example:3128"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "2.3"}}, "http://10.1.2.3./", "DIRECT"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "2001:db8::/32"}},
       "http://[2001:db8::5]/",
       "p.example:3128"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "::1"}}, "http://[0::1]/", "DIRECT"},
      {{{"http_proxy", proxy}, {"NO_PROXY", ".example.com"}}, "http://example.com/", "DIRECT"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "example.com."}}, "http://WWW.Example.com/", "DIRECT"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "example.com"}},
       "http://notexample.com/",
       "p.example:3128"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "*.example.com"}},
       "http://www.example.com/",
       "p.example:3128"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "example.com:8080"}},
       "http://example.com:8080/",
       "p.example:3128"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "foo example.com"}}, "http://example.com/", "DIRECT"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "foo example.com"}},
       "http://example.com/",
       "DIRECT",
       "8.8"},
      // Since 8.9 a blank separates nothing: it ends the list, but around a comma.
      {{{"http_proxy", proxy}, {"NO_PROXY", "foo example.com"}},
       "http://example.com/",
       "p.example:3128",
       "8.9"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "a.example b.example,localhost"}},
       "http://localhost/",
       "p.example:3128",
       "8.14"},
      {{{"http_proxy", proxy}, {"NO_PROXY", " a.example ,\texample.com , "}},
       "http://example.com/",
       "DIRECT",
       "8.14"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "*"}}, "http://example.com/", "DIRECT"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "*,foo"}}, "http://example.com/", "p.example:3128"},
      {{{"http_proxy", proxy}, {"no_proxy", ""}, {"NO_PROXY", "example.com"}},
       "http://example.com/",
       "DIRECT"},
      {{{"http_proxy", proxy}}, "http://localhost:8080/", "p.example:3128"},
      {{{"HTTP_PROXY", proxy}}, "http://example.com/", "DIRECT"},
      {{{"HTTP_PROXY", proxy}, {"ALL_PROXY", "a.example:1"}}, "http://example.com/", "a.example:1"},
      {{{"https_proxy", ""}, {"HTTPS_PROXY", proxy}}, "https://example.com/", "p.example:3128"},
      {{{"https_proxy", "p.example:1"}, {"HTTPS_PROXY", proxy}},
       "https://example.com/",
       "p.example:1"},
      {{{"http_proxy", "p.example"}}, "http://example.com/", "p.example:1080"},
      {{{"ftp_proxy", proxy}}, "FTP://example.com/", "p.example:3128"},
      {{{"gopher_proxy", proxy}}, "gopher://example.com/", "p.example:3128"},
      {{{"all_proxy", proxy}}, "foo://example.com/", ""},
      // WebSocket URLs go through a proxy since 8.4, falling back to http_proxy and https_proxy.
      {{{"http_proxy", proxy}}, "ws://example.com/", "", "8.3"},
      {{{"http_proxy", proxy}}, "ws://example.com/", "p.example:3128", "8.4"},
      {{{"ws_proxy", "p.example:1"}, {"http_proxy", proxy}},
       "WS://example.com/",
       "p.example:1",
       "8.7"},
      // Since 8.8 the variable is named with the handler's scheme, upper-case for WebSocket.
      {{{"ws_proxy", "p.example:1"}, {"http_proxy", proxy}},
       "ws://example.com/",
       "p.example:3128",
       "8.14"},
      {{{"HTTPS_PROXY", proxy}, {"all_proxy", "p.example:1"}},
       "wss://example.com/",
       "p.example:3128",
       "8.14"},
      {{{"HTTP_PROXY", proxy}}, "ws://example.com/", "DIRECT", "8.14"},
      {{{"https_proxy", "https://p.example"}}, "https://example.com/", ""},
      {{{"http_proxy", "socks5://p.example"}}, "http://example.com/", ""},
      {{{"http_proxy", "p.example:99999"}, {"all_proxy", proxy}}, "http://example.com/", ""},
      {{{"http_proxy", "p.example:99999"}, {"no_proxy", "example.com"}},
       "http://example.com/",
       "DIRECT"},
      {{{"http_proxy", "http://u:p%00w@p.example"}}, "http://example.com/", ""},
      // A host read from inside the password gets nothing, never the credentials.
      {{{"http_proxy", "http://user:Secret@Passwd#1@proxy.test:3128"}}, "http://example.com/", ""},
      {{{"http_proxy", "http://alice:P@ss:2024@proxy:8080"}}, "http://example.com/", ""},
  };
  for (const Case& c : cases) {
    SystemProxyOptions options;
    options.reading = ProxyReading::Curl;
    options.version = c.version;
    options.lookup = lookupOf(c.environment);
    const ProxyList answer = systemProxySelector(options)->select(c.url);
    // The proxy alone, as the tool never falls back to a direct connection.
    EXPECT_EQ(oneAnswerText(answer), c.answer)
        << c.url << " with " << c.environment.begin()->first << " in " << c.version;
  }
}

}  // namespace
}  // namespace foundation::httpproxy::readings
