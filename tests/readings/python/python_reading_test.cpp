// The Python reading through urllib's handler chain: ProxyHandler's method for each
// <scheme>_proxy, "default" before and "unknown" after a scheme's own handlers, and a request
// re-opened in its proxy's scheme. Each case is one of the peers test's, where Python 3.11 and
// 3.13 answer the same.
#include <gtest/gtest.h>
#include <httpproxy/diagnostics.h>
#include <httpproxy/proxy_selector.h>

#include <map>
#include <optional>
#include <string>

#include "readings/reading_case.h"

namespace foundation::httpproxy {
namespace {

TEST(PythonReadingTest, FollowsTheHandlerChain) {
  struct Case {
    std::map<std::string, std::string> environment;
    const char* url;
    const char* answer;    // "" for nothing proposed
    const char* variable;  // the explanation's: the proxy variable that gave the answer
  };
  const std::string http = "http://proxy.corp.example:3128";
  const std::string d = "http://d.example:1";
  const Case cases[] = {
      // ws_proxy re-opens the request as http, which http_proxy then takes.
      {{{"ws_proxy", "http://ws.example:1"}, {"http_proxy", http}},
       "ws://example.com/",
       "proxy.corp.example:3128",
       "http_proxy"},
      {{{"ws_proxy", "http://ws.example:1"}}, "ws://example.com/", "ws.example:1", "ws_proxy"},
      // ... unless the ws proxy's own host is in no_proxy.
      {{{"ws_proxy", "http://ws.example:1"}, {"http_proxy", http}, {"no_proxy", "ws.example"}},
       "ws://example.com/",
       "ws.example:1",
       "ws_proxy"},
      {{{"gopher_proxy", "http://g.example:70"}},
       "gopher://example.com/",
       "g.example:70",
       "gopher_proxy"},
      // default_proxy comes first, and the scheme's own proxy after it.
      {{{"default_proxy", d}}, "http://example.com/", "d.example:1", "default_proxy"},
      {{{"default_proxy", d}, {"http_proxy", http}},
       "http://example.com/",
       "proxy.corp.example:3128",
       "http_proxy"},
      {{{"default_proxy", d}, {"no_proxy", "example.com"}},
       "http://example.com/",
       "DIRECT",
       "http_proxy"},
      {{{"default_proxy", d}}, "https://example.com/", "d.example:1", "default_proxy"},
      // A URL without "//" through a proxy: http.client refuses its Host header of None.
      {{{"default_proxy", d}}, "mailto:a@example.com", "", "default_proxy"},
      // unknown_proxy: for schemes without a handler; a bypassed host then has none at all.
      {{{"unknown_proxy", "http://u.example:1"}},
       "ws://example.com/",
       "u.example:1",
       "unknown_proxy"},
      {{{"unknown_proxy", "http://u.example:1"}, {"no_proxy", "example.com"}},
       "ws://example.com/",
       "",
       "ws_proxy"},
      {{{"unknown_proxy", "ws://u.example:1"}}, "ws://example.com/", "", "ws_proxy"},
      {{{"unknown_proxy", "http://u.example:1"}}, "http://example.com/", "DIRECT", "http_proxy"},
      // A file URL through file_proxy; a scheme holding '_' has no handler method.
      {{{"file_proxy", "http://f.example:1"}}, "file:///nonexistent", "f.example:1", "file_proxy"},
      {{{"ws_proxy", "https://tls.example:443"}}, "ws://example.com/", "", "ws_proxy"},
  };
  for (const Case& c : cases) {
    SystemProxyOptions options;
    options.reading = ProxyReading::Python;
    options.lookup = lookupOf(c.environment);
    const ProxyList answer = systemProxySelector(options)->select(c.url);
    // The proxy alone, as the tool never falls back to a direct connection.
    EXPECT_EQ(oneAnswerText(answer), c.answer) << c.url;
    const ProxyExplanation explanation = explainSystemProxy(c.url, options);
    EXPECT_EQ(explanation.answer, answer) << c.url;
    EXPECT_EQ(explanation.variable, c.variable) << c.url << ": " << explanation.summary;
  }
}

}  // namespace
}  // namespace foundation::httpproxy
