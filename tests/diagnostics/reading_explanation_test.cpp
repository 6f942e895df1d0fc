#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "httpproxy/diagnostics.h"
#include "httpproxy/proxy_selector.h"

namespace foundation::httpproxy {
namespace {

using Reason = ProxyExplanation::Reason;

// Each reading's explanation names the setting that decided, as that reading decides: the entry
// as the list writes it, the list that held it, and the proxy variable the reading takes for the
// scheme (the one that gave the proxy, or else the last it read), as the library's explanation
// names it.
TEST(ReadingExplanationTest, NamesTheEntryAndVariableThatDecided) {
  struct Case {
    ProxyReading reading;
    std::map<std::string, std::string> environment;
    const char* url;
    Reason reason;
    const char* variable;
    std::optional<std::string> pattern;
    const char* list = "";  // the bypass list that the summary names
    const char* version = "";
  };
  // A long list whose matching entry stands late: the entry is found, not only the list.
  std::string longList;
  for (int i = 0; i < 3000; ++i) longList += "host" + std::to_string(i) + ".example,";
  longList += "10.0.0.0/8,.svc";
  const std::string proxy = "http://user:secret@p.example:3128";
  const Case cases[] = {
      {ProxyReading::Curl,
       {{"http_proxy", proxy}, {"NO_PROXY", "foo,10.0.0.0/8,.svc"}},
       "http://10.1.2.3/",
       Reason::Bypassed,
       "http_proxy",
       "10.0.0.0/8",
       "NO_PROXY"},
      // curl reads the lower-case list when it is not empty; the other one is not the reason.
      {ProxyReading::Curl,
       {{"http_proxy", proxy}, {"no_proxy", "a.example, .svc"}, {"NO_PROXY", "*"}},
       "http://api.svc/",
       Reason::Bypassed,
       "http_proxy",
       ".svc",
       "no_proxy"},
      // An entry the reading holds in another form is named as written.
      {ProxyReading::Curl,
       {{"http_proxy", proxy}, {"no_proxy", "10.1.0.0/8,API.Svc."}},
       "http://api.svc/",
       Reason::Bypassed,
       "http_proxy",
       "API.Svc.",
       "no_proxy"},
      {ProxyReading::Curl,
       {{"http_proxy", proxy}, {"no_proxy", "10.1.0.0/8,API.Svc."}},
       "http://10.200.0.1/",
       Reason::Bypassed,
       "http_proxy",
       "10.1.0.0/8",
       "no_proxy"},
      {ProxyReading::Go,
       {{"HTTP_PROXY", proxy}, {"no_proxy", "*.svc"}},
       "http://api.svc/",
       Reason::Bypassed,
       "HTTP_PROXY",
       "*.svc",
       "no_proxy"},
      {ProxyReading::Go,
       {{"HTTP_PROXY", proxy}, {"no_proxy", " [::1]:8080 , Example.COM:80 "}},
       "http://www.example.com/",
       Reason::Bypassed,
       "HTTP_PROXY",
       "Example.COM:80",
       "no_proxy"},
      {ProxyReading::Python,
       {{"http_proxy", proxy}, {"no_proxy", "example.com:8080"}},
       "http://example.com:8080/",
       Reason::Bypassed,
       "http_proxy",
       "example.com:8080",
       "no_proxy"},
      {ProxyReading::Python,
       {{"http_proxy", proxy}, {"no_proxy", "..Example.com"}},
       "http://www.example.com/",
       Reason::Bypassed,
       "http_proxy",
       "..Example.com",
       "no_proxy"},
      // Go prefers HTTP_PROXY: without it the answer changes, without http_proxy it does not.
      {ProxyReading::Go,
       {{"http_proxy", "http://lower.example:1"}, {"HTTP_PROXY", proxy}},
       "http://example.com/",
       Reason::Proxied,
       "HTTP_PROXY",
       std::nullopt},
      {ProxyReading::Curl,
       {{"all_proxy", proxy}},
       "https://example.com/",
       Reason::Proxied,
       "all_proxy",
       std::nullopt},
      {ProxyReading::Curl,
       {{"https_proxy", "socks5://s.example:1080"}},
       "https://example.com/",
       Reason::NothingProposed,
       "https_proxy",
       std::nullopt},
      {ProxyReading::Go,
       {{"HTTP_PROXY", proxy}},
       "http://localhost:8080/",
       Reason::NotProxiedByRule,
       "HTTP_PROXY",
       std::nullopt},
      // Go reads no variable for ftp.
      {ProxyReading::Go,
       {{"ftp_proxy", proxy}},
       "ftp://example.com/",
       Reason::NotProxiedByRule,
       "",
       std::nullopt},
      {ProxyReading::Curl,
       {{"HTTP_PROXY", proxy}},
       "http://example.com/",
       Reason::NotProxiedByRule,
       "ALL_PROXY",
       std::nullopt},
      {ProxyReading::Python, {}, "http://example.com/", Reason::Unset, "http_proxy", std::nullopt},
      // A proxy host spelled from the password is refused in every reading.
      {ProxyReading::Go,
       {{"HTTP_PROXY", "http://user:Secret@Passwd#1@proxy.test:3128"}},
       "http://example.com/",
       Reason::Refused,
       "HTTP_PROXY",
       std::nullopt},
      {ProxyReading::Curl,
       {{"http_proxy", proxy}, {"no_proxy", longList}},
       "http://api.svc/",
       Reason::Bypassed,
       "http_proxy",
       ".svc",
       "no_proxy"},
      {ProxyReading::Go,
       {{"HTTP_PROXY", proxy}, {"NO_PROXY", longList}},
       "http://host2999.example/",
       Reason::Bypassed,
       "HTTP_PROXY",
       "host2999.example",
       "NO_PROXY"},
      // The version explained is the one selected: Go 1.19 still matched an address against a
      // name entry.
      {ProxyReading::Go,
       {{"HTTP_PROXY", proxy}, {"NO_PROXY", "2.3.4"}},
       "http://1.2.3.4/",
       Reason::Bypassed,
       "HTTP_PROXY",
       "2.3.4",
       "NO_PROXY",
       "1.19"},
      {ProxyReading::Go,
       {{"HTTP_PROXY", proxy}, {"NO_PROXY", "2.3.4"}},
       "http://1.2.3.4/",
       Reason::Proxied,
       "HTTP_PROXY",
       std::nullopt,
       "",
       "1.24"},
  };
  for (const Case& c : cases) {
    SystemProxyOptions options;
    options.reading = c.reading;
    options.version = c.version;
    options.lookup = [&](const std::string& name) -> std::optional<std::string> {
      const auto found = c.environment.find(name);
      if (found == c.environment.end()) return std::nullopt;
      return found->second;
    };
    const ProxyExplanation explanation = explainSystemProxy(c.url, options);
    SCOPED_TRACE(c.url + (" " + explanation.summary));
    EXPECT_EQ(explanation.reason, c.reason);
    EXPECT_EQ(explanation.variable, c.variable);
    EXPECT_EQ(explanation.bypassPattern, c.pattern);
    if (*c.list != '\0') {
      EXPECT_NE(explanation.summary.find(std::string(c.list) + " entry"), std::string::npos);
    }
    const ProxyList selected = systemProxySelector(options)->select(c.url);
    EXPECT_EQ(explanation.answer.size(), selected.size());
    for (const std::string& line : explanation.lines) {
      EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }
    EXPECT_EQ(explanation.summary.find("secret"), std::string::npos);
  }
}

// The library reading through options explains from the lookup's variables, as the selector
// built from them answers.
TEST(ReadingExplanationTest, TheLibraryReadingTakesTheLookup) {
  SystemProxyOptions options;
  options.lookup = [](const std::string& name) -> std::optional<std::string> {
    if (name == "http_proxy") return "http://p.example:3128";
    if (name == "no_proxy") return ".internal.example";
    return std::nullopt;
  };
  const ProxyExplanation bypassed = explainSystemProxy("http://a.internal.example/", options);
  EXPECT_EQ(bypassed.reason, Reason::Bypassed);
  EXPECT_EQ(bypassed.bypassPattern, ".internal.example");
  const ProxyExplanation proxied = explainSystemProxy("http://example.com/", options);
  EXPECT_EQ(proxied.reason, Reason::Proxied);
  EXPECT_EQ(proxied.variable, "http_proxy");
  ASSERT_EQ(proxied.answer.size(), 2u);
  EXPECT_EQ(proxied.answer.front().getHost(), "p.example");
}

// Over random environments and URLs, in every reading and version: the explained answer is
// select()'s, and an entry named as the bypass sends the host direct by itself.
TEST(ReadingExplanationTest, TheExplainedAnswerIsTheSelectedOneInEveryReading) {
  std::mt19937 random(20270103);
  const auto pick = [&](const std::vector<std::string>& options) {
    return options[random() % options.size()];
  };
  const std::vector<std::string> values = {"",
                                           "proxy:3128",
                                           "http://u:p@proxy:80",
                                           "https://proxy",
                                           "socks5://proxy",
                                           "proxy:99999",
                                           "http://a:b@c@proxy:81",
                                           "ftp.example:21"};
  const std::vector<std::string> entries = {
      "*",   ".example.com", "example.com",      "*.org",     "localhost", "10.0.0.0/8",
      "::1", "x y",          "example.com:8080", "127.0.0.1", "host"};
  const std::vector<std::string> urls = {"http://example.com/", "https://www.example.com/",
                                         "http://host:8080/",   "ftp://x.org/",
                                         "http://10.1.2.3/",    "http://[::1]/",
                                         "http://localhost/",   "ws://example.com/",
                                         "http://u:p@y/",       "example.com/x"};
  const char* const names[] = {"http_proxy", "HTTP_PROXY", "https_proxy",   "HTTPS_PROXY",
                               "ftp_proxy",  "all_proxy",  "REQUEST_METHOD"};
  int named = 0;  // explanations that name an entry
  for (const char* reading : {"curl", "curl-7.88", "go", "go-1.19", "python"}) {
    for (int round = 0; round < 60; ++round) {
      std::map<std::string, std::string> environment;
      for (const char* name : names) {
        if (random() % 2) environment[name] = pick(values);
      }
      std::string list;
      for (auto k = random() % 6; k > 0; --k) list += pick(entries) + ",";
      environment[random() % 2 ? "no_proxy" : "NO_PROXY"] = list;
      SystemProxyOptions options = systemProxyOptionsNamed(reading);
      const auto lookupOf = [](const std::map<std::string, std::string>& variables) {
        return [variables](const std::string& name) -> std::optional<std::string> {
          const auto found = variables.find(name);
          if (found == variables.end()) return std::nullopt;
          return found->second;
        };
      };
      options.lookup = lookupOf(environment);
      const auto selector = systemProxySelector(options);
      for (const std::string& url : urls) {
        SCOPED_TRACE(std::string(reading) + " " + url + " with no_proxy=" + list);
        const ProxyExplanation explanation = explainSystemProxy(url, options);
        EXPECT_EQ(explanation.answer, selector->select(url));
        if (!explanation.bypassPattern) continue;
        ++named;
        std::map<std::string, std::string> alone = environment;
        // Whichever spelling the reading takes holds the entry alone.
        alone["no_proxy"] = alone["NO_PROXY"] = *explanation.bypassPattern;
        SystemProxyOptions aloneOptions = options;
        aloneOptions.lookup = lookupOf(alone);
        const ProxyList direct = systemProxySelector(aloneOptions)->select(url);
        EXPECT_EQ(direct, ProxyList(Proxy::NO_PROXY)) << *explanation.bypassPattern;
      }
    }
  }
  EXPECT_GT(named, 100);
}

// A proxy with an empty host, which Go and urllib dial on the local machine: nothing is proposed,
// and the explanation says why.
TEST(ReadingExplanationTest, AnEmptyProxyHostIsTheLocalMachine) {
  for (const char* value : {"http://:3128", ":3128", "http://[]:3128"}) {
    for (const ProxyReading reading : {ProxyReading::Go, ProxyReading::Python}) {
      SystemProxyOptions options;
      options.reading = reading;
      options.lookup = [value](const std::string& name) -> std::optional<std::string> {
        if (name == "http_proxy" || name == "HTTP_PROXY") return std::string(value);
        return std::nullopt;
      };
      const ProxyExplanation explanation = ProxyEnvironment(options).explain("http://a.test/");
      EXPECT_TRUE(explanation.answer.empty()) << value;
      EXPECT_EQ(explanation.reason, ProxyExplanation::Reason::NothingProposed) << value;
      EXPECT_NE(explanation.lines.back().find("on the local machine"), std::string::npos)
          << value << ": " << explanation.lines.back();
    }
  }
}

}  // namespace
}  // namespace foundation::httpproxy
