// The Go reading on the shapes that take url.Parse's own road or depend on the version; the
// peers test proves the same cases against Go itself.
#include <gtest/gtest.h>
#include <httpproxy/proxy_selector.h>

#include <map>
#include <optional>
#include <string>

#include "readings/reading_case.h"

namespace foundation::httpproxy {
namespace {

TEST(GoReadingTest, AnswersAsGoOnEachVersion) {
  struct Case {
    std::map<std::string, std::string> environment;
    const char* url;
    const char* answer;  // "" for nothing proposed
    const char* version = "1.24";
  };
  const std::string proxy = "http://p.example:3128";
  const Case cases[] = {
      // The port is compared as text; the default port is the scheme's, as text too.
      {{{"http_proxy", proxy}, {"NO_PROXY", "example.com:80"}},
       "http://user@example.com/",
       "DIRECT"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "example.com:80"}},
       "http://example.com:080/",
       "p.example:3128"},
      // User information ends at the authority's last '@'.
      {{{"http_proxy", proxy}, {"NO_PROXY", "example.com"}}, "http://a@b@example.com/", "DIRECT"},
      // Without "//" there is no host, and the proxy is used.
      {{{"http_proxy", proxy}, {"NO_PROXY", "example.com"}},
       "http:/example.com/",
       "p.example:3128"},
      // A value whose path holds a bad escape parses neither way: no proxy.
      {{{"http_proxy", "http://alice:50%off@p.example:3128"}}, "http://example.com/", "DIRECT"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "10.0.0.0/08"}}, "http://10.1.2.3/", "DIRECT"},
      {{{"http_proxy", "p.example:0003128"}}, "http://example.com/", "p.example:3128"},
      // Long IPv6 groups before Go 1.21 only.
      {{{"http_proxy", proxy}, {"NO_PROXY", "2001:00db8::/32"}},
       "http://[2001:db8::5]/",
       "DIRECT",
       "1.19"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "2001:00db8::/32"}},
       "http://[2001:db8::5]/",
       "p.example:3128",
       "1.21"},
      // Any scheme kept from Go 1.23: a SOCKS proxy this library cannot speak to.
      {{{"http_proxy", "socks5h://p.example:1080"}}, "http://example.com/", "socks5h:80", "1.22"},
      {{{"http_proxy", "socks5h://p.example:1080"}}, "http://example.com/", "", "1.23"},
      // Zones and addresses against names, from Go 1.24.1 (and 1.23.7).
      {{{"http_proxy", proxy}, {"NO_PROXY", "fe80::/10"}}, "http://[fe80::1%25eth0]/", "DIRECT"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "fe80::/10"}},
       "http://[fe80::1%25eth0]/",
       "p.example:3128",
       "1.24.0"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "2.3.4"}},
       "http://1.2.3.4/",
       "p.example:3128",
       "1.23.7"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "2.3.4"}}, "http://1.2.3.4/", "DIRECT", "1.23.6"},
      {{{"http_proxy", proxy}}, "http://%41.example/", ""},  // url.Parse refuses the host
      // An entry for the names under a domain only, alone or beside one for the domain itself,
      // whichever comes first, and with a port.
      {{{"http_proxy", proxy}, {"NO_PROXY", ".x.example"}}, "http://x.example/", "p.example:3128"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "*.x.example"}}, "http://a.x.example/", "DIRECT"},
      {{{"http_proxy", proxy}, {"NO_PROXY", ".x.example,x.example"}},
       "http://x.example/",
       "DIRECT"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "x.example,.x.example"}},
       "http://x.example/",
       "DIRECT"},
      {{{"http_proxy", proxy}, {"NO_PROXY", ".x.example,example"}}, "http://x.example/", "DIRECT"},
      {{{"http_proxy", proxy}, {"NO_PROXY", ".x.example:8080"}},
       "http://x.example:8080/",
       "p.example:3128"},
      {{{"http_proxy", proxy}, {"NO_PROXY", ".x.example:8080"}},
       "http://a.x.example:8080/",
       "DIRECT"},
      // Hosts and domain entries that are not ASCII are compared as IDNA writes them, with the
      // Unicode data of each release; U+2C2F and U+2C5F came with Unicode 14.
      {{{"http_proxy", proxy}, {"NO_PROXY", "xn--bcher-kva.example"}},
       "http://BÜCHER.example/",
       "DIRECT"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "\u2c5f.example"}},
       "http://\u2c2f.example/",
       "p.example:3128",
       "1.19"},
      {{{"http_proxy", proxy}, {"NO_PROXY", "\u2c5f.example"}}, "http://\u2c2f.example/", "DIRECT"},
      {{{"http_proxy", proxy}}, "http://１２７.０.０.１/", "DIRECT"},  // a loopback address
  };
  for (const Case& c : cases) {
    SystemProxyOptions options;
    options.reading = ProxyReading::Go;
    options.version = c.version;
    options.lookup = lookupOf(c.environment);
    const ProxyList answer = systemProxySelector(options)->select(c.url);
    // The proxy alone, as the tool never falls back to a direct connection.
    EXPECT_EQ(oneAnswerText(answer), c.answer) << c.url << " in Go " << c.version;
  }
}

}  // namespace
}  // namespace foundation::httpproxy
