#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "httpproxy/diagnostics.h"
#include "httpproxy/proxy_selector.h"
#include "patterns/bypass_reference.h"
#include "proxy_list_entries.h"
#include "selectors/bypass_list.h"
#include "selectors/environment_fixture.h"

namespace foundation::httpproxy {
namespace {

using Reason = ProxyExplanation::Reason;
using ProxyEnvironmentTest = EnvironmentFixture;

TEST_F(ProxyEnvironmentTest, ExplainsEachReasonForAnAnswer) {
  set("http_proxy", "http://alice:s3cret@proxy.example:3128");
  set("https_proxy", "");
  set("HTTPS_PROXY", "other:1");
  set("ftp_proxy", "http://alice:P@ss:21@proxy.example:2121");
  set("no_proxy", "localhost,.intra.example,*.intra.example");
  const ProxyEnvironment environment;
  struct Case {
    const char* url;
    Reason reason;
    const char* variable;
    const char* pattern;  // null: none matched
    const char* lastLine;
  };
  const Case cases[] = {
      {"http://example.com/", Reason::Proxied, "http_proxy", nullptr,
       "system: gives PROXY proxy.example:3128 (with credentials), then DIRECT"},
      {"http://build.intra.example/", Reason::Bypassed, "", ".intra.example",
       "bypass: \".intra.example\" matches the host, so the system answer is DIRECT alone"},
      // No proxy to bypass for https, but the pattern is still named.
      {"https://build.intra.example/", Reason::Bypassed, "", ".intra.example", nullptr},
      {"https://example.com/", Reason::Empty, "https_proxy", nullptr,
       "system: no https proxy (set but empty), so DIRECT"},
      {"ftp://example.com/", Reason::Refused, "ftp_proxy", nullptr, nullptr},
      {"ws://example.com/", Reason::NoVariableForScheme, "", nullptr, nullptr},
      {"http://example.com:abc/", Reason::UnreadablePort, "", nullptr,
       "url: its port is not a number, so the system answer is DIRECT alone"},
      {"http://example.com:99999999999/", Reason::UnreadablePort, "", nullptr,
       "url: its port is too large to be a port, so the system answer is DIRECT alone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const ProxyExplanation explanation = environment.explain(c.url);
    EXPECT_EQ(explanation.reason, c.reason);
    EXPECT_EQ(explanation.variable, c.variable);
    EXPECT_EQ(explanation.bypassPattern.has_value(), c.pattern != nullptr);
    if (c.pattern) {
      EXPECT_EQ(*explanation.bypassPattern, c.pattern);
    }
    ASSERT_FALSE(explanation.lines.empty());
    if (c.lastLine) {
      EXPECT_EQ(explanation.lines.back(), c.lastLine);
    }
    EXPECT_EQ(entriesOf(explanation.answer),
              entriesOf(environment.systemSelector()->select(c.url)));
    for (const std::string& text : explanation.lines) {
      EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
      EXPECT_EQ(text.find("ss:21"), std::string::npos) << text;
    }
    EXPECT_EQ(explanation.summary.find("s3cret"), std::string::npos) << explanation.summary;
  }
  const ProxyExplanation proxied = environment.explain("http://bob:pw@example.com:8080/");
  EXPECT_EQ(proxied.scheme, "http");
  EXPECT_EQ(proxied.host, "example.com");
  EXPECT_EQ(proxied.port, 8080);
  EXPECT_EQ(proxied.summary,
            "\"http://***@example.com:8080/\": PROXY proxy.example:3128; DIRECT (the proxy of "
            "http_proxy)");
  // A host read from the URL's own user information is not shown.
  EXPECT_EQ(environment.explain("http://bob:P@ss:81@example.com/").host, "***");
}

TEST_F(ProxyEnvironmentTest, SaysWhatWasReadAndWhy) {
  set("REQUEST_METHOD", "GET");
  set("HTTP_PROXY", "attacker:666");
  set("NO_PROXY", "a, b");
  const ProxyEnvironment environment(
      [](const std::string& name) { return name == "QX_PROXY_HOST" ? "ov" : ""; });
  const std::vector<std::string> expected = {
      "override: QX_PROXY_HOST=\"ov\", QX_PROXY_PORT=\"\", QX_PROXY_USERNAME=\"\", "
      "QX_PROXY_PASSWORD=\"\"",
      "override: nothing, QX_PROXY_PORT is not a port number from 0 to 65535",
      "http proxy: http_proxy unset; HTTP_PROXY not read, because REQUEST_METHOD is set (under "
      "CGI it holds the request's Proxy: header)",
      "https proxy: https_proxy unset, HTTPS_PROXY unset",
      "ftp proxy: ftp_proxy unset, FTP_PROXY unset",
      "bypass list: no_proxy unset, NO_PROXY=\"a, b\" gives [\"a\", \"b\"]",
  };
  EXPECT_EQ(environment.lookups(), expected);
  EXPECT_EQ(environment.explain("http://x/").reason, Reason::NotReadUnderCgi);
  EXPECT_TRUE(environment.overrideSelector()->select("http://x/").empty());
  // The override alone, and its findings.
  const ProxyEnvironment overrideOnly([](const std::string&) { return std::string(); }, false);
  EXPECT_EQ(overrideOnly.systemSelector(), nullptr);
  EXPECT_TRUE(overrideOnly.explain("http://x/").lines.empty());
  const std::vector<ProxyFinding> findings = checkProxyEnvironment(
      [](const std::string& name) { return name == "QX_PROXY_PORT" ? "3128" : ""; });
  ASSERT_FALSE(findings.empty());
  EXPECT_EQ(findings.front().code, "override-incomplete");
  EXPECT_EQ(findings.front().variable, "QX_PROXY_HOST");
}

// An opt-in reading names what it looked up, in its order, and answers and explains in the
// reading: Go through a lookup, and Python in the process environment, where it reads every
// variable whose name ends in "_proxy" in any case.
TEST_F(ProxyEnvironmentTest, AnOptInReadingSaysWhatItLookedUp) {
  SystemProxyOptions options;
  options.reading = ProxyReading::Go;
  options.lookup = [](const std::string& name) -> std::optional<std::string> {
    if (name == "HTTP_PROXY") return "http://alice:s3cret@proxy.example:3128";
    if (name == "no_proxy") return ".internal.example";
    return std::nullopt;
  };
  const ProxyEnvironment go(options);
  const std::vector<std::string> expected = {
      "system: read as go reads it",
      "go: HTTP_PROXY=\"http://alice:***@proxy.example:3128\"",
      "go: no_proxy=\".internal.example\"",
      "go: unset: HTTPS_PROXY, https_proxy, REQUEST_METHOD, NO_PROXY",
  };
  EXPECT_EQ(go.lookups(), expected);
  const std::string bypassed = "http://a.internal.example/";
  EXPECT_EQ(go.explain(bypassed).reason, Reason::Bypassed);
  EXPECT_EQ(go.explain(bypassed).summary, explainSystemProxy(bypassed, options).summary);
  EXPECT_EQ(entriesOf(go.systemSelector()->select("http://example.com/")),
            entriesOf(systemProxySelector(options)->select("http://example.com/")));
  EXPECT_EQ(go.systemSelector()->select("http://example.com/").front().getHost(), "proxy.example");
  // Go reads ".internal.example" as it is meant: nothing doubtful in this reading.
  EXPECT_TRUE(go.findings().empty());

  set("Http_Proxy", "http://proxy.example:8080");
  set("no_proxy", "*");
  options.reading = ProxyReading::Python;
  options.lookup = nullptr;
  const std::vector<std::string> read = ProxyEnvironment(options).lookups();
  ASSERT_FALSE(read.empty());
  EXPECT_EQ(read.front(), "system: read as python reads it");
  for (const char* line :
       {"python: Http_Proxy=\"http://proxy.example:8080\"", "python: no_proxy=\"*\""}) {
    EXPECT_NE(std::find(read.begin(), read.end(), line), read.end()) << line;
  }
  EXPECT_EQ(read.back().rfind("python: unset: REQUEST_METHOD", 0), 0u) << read.back();
  // The library's reading through the options reads as ProxyEnvironment() does.
  options.reading = ProxyReading::Library;
  EXPECT_EQ(ProxyEnvironment(options).lookups(), ProxyEnvironment().lookups());
}

// The README's composite, override and system, diagnosed in an opt-in reading: one environment
// holds both.
TEST_F(ProxyEnvironmentTest, TheOverrideAndAnOptInReadingTogether) {
  const std::map<std::string, std::string> config = {
      {"QX_PROXY_HOST", "override.example"},  // no port: incomplete
      {"HTTP_PROXY", "http://proxy.example:3128"},
  };
  const EnvironmentLookup overrides = [&config](const std::string& name) {
    const auto found = config.find(name);
    return found == config.end() ? std::string() : found->second;
  };
  SystemProxyOptions options;
  options.reading = ProxyReading::Go;
  options.lookup = emptyMeansUnset(overrides);
  const ProxyEnvironment both(overrides, options);
  ASSERT_NE(both.overrideSelector(), nullptr);
  EXPECT_TRUE(both.overrideSelector()->select("http://example.com/").empty());
  EXPECT_EQ(both.systemSelector()->select("http://example.com/").front().getHost(),
            "proxy.example");
  const std::vector<std::string> lines = both.lookups();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front().rfind("override: ", 0), 0u) << lines.front();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "system: read as go reads it"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "go: HTTP_PROXY=\"http://proxy.example:3128\""),
            lines.end());
  const std::vector<ProxyFinding> found = both.findings();
  EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const ProxyFinding& finding) {
    return finding.code == "override-incomplete";
  }));
  EXPECT_EQ(both.explain("http://example.com/").summary,
            explainSystemProxy("http://example.com/", options).summary);
}

// Each reading's own findings, from its own selector: what means nothing to one tool is fine
// for another.
TEST(ReadingFindingsTest, EachReadingReportsWhatMeansNothingToIt) {
  struct Case {
    const char* reading;
    std::map<std::string, std::string> environment;
    // code, variable, value of each finding, in order
    std::vector<std::array<std::string, 3>> expected;
  };
  const std::string proxy = "http://alice:s3cret@p.example:3128";
  const Case cases[] = {
      {"go", {{"HTTP_PROXY", proxy}, {"NO_PROXY", "10.0.0.0/8,.svc"}}, {}},
      {"python",
       {{"http_proxy", proxy}, {"no_proxy", "10.0.0.0/8,.svc"}},
       {{"bypass-unmatched", "no_proxy", "10.0.0.0/8"}}},
      {"curl",
       {{"http_proxy", proxy}, {"no_proxy", "*.example.com,.svc"}},
       {{"bypass-unmatched", "no_proxy", "*.example.com"}}},
      {"go", {{"HTTP_PROXY", proxy}, {"no_proxy", "*.example.com"}}, {}},
      {"curl-8.14",
       {{"http_proxy", proxy}, {"no_proxy", "a.test b.test"}},
       {{"bypass-unmatched", "no_proxy", "b.test"}}},
      {"curl-7.88", {{"http_proxy", proxy}, {"no_proxy", "a.test b.test"}}, {}},
      {"curl",
       {{"https_proxy", "socks5://s.example:1080"}},
       {{"proxy-nothing-proposed", "https_proxy", "socks5://s.example:1080"}}},
      // A host read from inside the password: refused, and shown masked.
      {"go",
       {{"HTTP_PROXY", "http://user:Secret@Passwd#1@proxy.test:3128"}},
       {{"proxy-nothing-proposed", "HTTP_PROXY", "http://user:***@proxy.test:3128"}}},
  };
  for (const Case& c : cases) {
    SystemProxyOptions options = systemProxyOptionsNamed(c.reading);
    options.lookup = [&c](const std::string& name) -> std::optional<std::string> {
      const auto found = c.environment.find(name);
      if (found == c.environment.end()) return std::nullopt;
      return found->second;
    };
    std::vector<std::array<std::string, 3>> reported;
    for (const ProxyFinding& finding : ProxyEnvironment(options).findings()) {
      reported.push_back({finding.code, finding.variable, finding.value});
      EXPECT_EQ(finding.message.find("s3cret"), std::string::npos) << finding.message;
    }
    EXPECT_EQ(reported, c.expected) << c.reading << " " << c.environment.begin()->second;
  }
}

TEST_F(ProxyEnvironmentTest, FindingsAreMasked) {
  set("http_proxy", "http://alice:2024secret/x@proxy:3128");
  set("NO_PROXY", "10.0.0.0/8");
  // The host is the user name, written before the stretch, and the port and the text after it
  // come from the password: both findings say so masked.
  const std::vector<ProxyFinding> findings = checkProxyEnvironment();
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_EQ(findings[0].code, "proxy-trailing-text");
  EXPECT_EQ(findings[1].code, "proxy-raw-character");
  EXPECT_EQ(findings[1].value, "http://alice:***@proxy:3128");
  EXPECT_EQ(findings[2].code, "bypass-range");
  EXPECT_FALSE(findings[2].others.empty());
  for (const ProxyFinding& finding : findings) {
    EXPECT_EQ(finding.message.find("secret"), std::string::npos) << finding.message;
  }
  EXPECT_EQ(maskPassword("http://alice:pw@proxy:1"), "http://alice:***@proxy:1");
  EXPECT_EQ(maskUserInfo("http://alice:pw@host/a@b"), "http://***@host/a@b");
}

// Random environments and URLs: the explained answer is select()'s, whatever the road.
TEST_F(ProxyEnvironmentTest, TheExplainedAnswerIsTheSelectedOne) {
  std::mt19937 random(20261224);
  const auto pick = [&](const std::vector<std::string>& options) {
    return options[random() % options.size()];
  };
  const std::vector<std::string> values = {
      "",      "proxy:3128",  "http://u:p@proxy:80",   "https://proxy",      "socks5://proxy",
      "proxy", "proxy:99999", "http://a:b@c@proxy:81", "http://a:1/b@proxy", "a@b@proxy:81",
      ":0"};
  const std::vector<std::string> patterns = {"",        "*",     ".example.com", "example.com",
                                             "*.org",   "*host", "[::1]",        "localhost",
                                             "a.b.c.d", " x ",   "10.0.0.0/8"};
  const std::vector<std::string> hosts = {
      "example.com", "www.example.com", "host", "myhost",      "[::1]",   "localhost",
      "x.org",       "a.b.c.d",         "",     "EXAMPLE.COM", "10.1.2.3"};
  const std::vector<std::string> schemes = {"http://", "https://", "ftp://",
                                            "ws://",   "HTTP://",  ""};
  const std::vector<std::string> tails = {"",   "/",   ":8080/", ":abc/", ":99999999999/",
                                          "?q", ":80", "#f",     "/p@q:r"};
  const char* const names[] = {"http_proxy", "HTTP_PROXY", "https_proxy",   "HTTPS_PROXY",
                               "ftp_proxy",  "FTP_PROXY",  "REQUEST_METHOD"};
  for (int round = 0; round < 150; ++round) {
    for (const char* name : names) {
      if (random() % 2) {
        set(name, pick(values));
      } else {
        unset(name);
      }
    }
    std::string list;
    for (auto k = random() % 12; k > 0; --k) list += pick(patterns) + ",";
    set(random() % 2 ? "no_proxy" : "NO_PROXY", list);
    const ProxyEnvironment environment;
    const auto selector = systemProxySelector();
    const std::vector<std::string> bypass = readListVariable("no_proxy");
    for (int u = 0; u < 40; ++u) {
      const std::string user = random() % 5 == 0 ? "u:p@" : "";
      const std::string url = pick(schemes) + user + pick(hosts) + pick(tails);
      SCOPED_TRACE(url + " with no_proxy=" + list);
      const ProxyExplanation explanation = environment.explain(url);
      EXPECT_EQ(entriesOf(explanation.answer), entriesOf(selector->select(url)));
      EXPECT_FALSE(explanation.lines.empty());
      if (explanation.reason == Reason::Bypassed) {
        EXPECT_EQ(entriesOf(explanation.answer), std::vector<Proxy>{Proxy::NO_PROXY});
        const std::string* first = findBypassPattern(bypass, explanation.host);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(*first, *explanation.bypassPattern);
      }
      if (explanation.reason == Reason::Proxied) {
        EXPECT_EQ(explanation.answer.size(), 2u);
      }
    }
    unset("no_proxy");
    unset("NO_PROXY");
  }
}

}  // namespace
}  // namespace foundation::httpproxy

namespace foundation::httpproxy {
namespace {

// Whatever bytes the settings and the URL hold, every text the diagnostics return is one line.
TEST(ProxyEnvironmentOneLineTest, NoTextHoldsARawControlByte) {
  const auto raw = [](const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return byte < 0x20 || byte == 0x7f;
    });
  };
  const std::string pieces[] = {"http://", "proxy", ":3128", "\n",   "\r",      "\t",
                                "\x1b[2J", "@",     ":",     "/",    "\x01",    ".example",
                                "*",       ",",     " ",     "\x7f", "user:pw@"};
  unsigned seed = 2027;
  const auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  const auto text = [&](unsigned most) {
    std::string made;
    for (unsigned i = next(most); i > 0; --i) made += pieces[next(std::size(pieces))];
    return made;
  };
  const std::string names[] = {"http_proxy", "HTTPS_PROXY", "no_proxy", "Http_Proxy", "all_proxy"};
  for (int round = 0; round < 200; ++round) {
    std::map<std::string, std::string> variables;
    for (const std::string& name : names) {
      if (next(2) == 0) variables[name] = text(6);
    }
    const std::string url = "http://" + text(4) + "/" + text(2);
    for (const std::string& reading : proxyReadingNames()) {
      SystemProxyOptions options;
      options.reading = proxyReadingNamed(reading);
      options.lookup = [&variables](const std::string& name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
      };
      const ProxyEnvironment environment(options);
      std::vector<std::string> texts = environment.lookups();
      for (const ProxyFinding& finding : environment.findings()) {
        texts.insert(texts.end(), {finding.code, finding.variable, finding.value, finding.message,
                                   finding.others});
      }
      for (const ProxyExplanation& explanation :
           {environment.explain(url), explainSystemProxy(url, options)}) {
        texts.insert(texts.end(), {explanation.scheme, explanation.host, explanation.variable,
                                   explanation.summary, explanation.bypassPattern.value_or("")});
        texts.insert(texts.end(), explanation.lines.begin(), explanation.lines.end());
      }
      for (const std::string& shown : texts) {
        ASSERT_FALSE(raw(shown)) << reading << " reading, round " << round << ": " << shown;
      }
    }
  }
}

// A request URL whose password holds a raw '@' leaves no piece of it in any reading's
// explanation: the host shown is the tool's, its user information masked. libcurl ends the user
// information at the first '@' and refuses the host that follows; urllib's Request.host holds
// the user information.
TEST(ProxyEnvironmentOneLineTest, NoExplanationShowsAPieceOfTheRequestsPassword) {
  const std::map<std::string, std::string> hosts = {
      {"curl", ""}, {"go", "origin.test"}, {"python", "***@origin.test"}};
  const std::string url = "http://alice:Pa@ssw0rd-xyzq@origin.test/";
  for (const std::string& reading : proxyReadingNames()) {
    SystemProxyOptions options;
    options.reading = proxyReadingNamed(reading);
    options.lookup = [](const std::string& name) -> std::optional<std::string> {
      if (name == "http_proxy" || name == "HTTP_PROXY") return "http://proxy.example:3128";
      return std::nullopt;
    };
    const ProxyExplanation explanation = explainSystemProxy(url, options);
    std::string all = explanation.host + "\n" + explanation.summary;
    for (const std::string& line : explanation.lines) all += "\n" + line;
    EXPECT_EQ(all.find("ssw0rd"), std::string::npos) << reading << ":\n" << all;
    if (reading != "library") {
      EXPECT_EQ(explanation.host, hosts.at(reading)) << reading;
    }
  }
}

}  // namespace
}  // namespace foundation::httpproxy

namespace foundation::httpproxy {
namespace {

// With a lookup, the lookup is the only source: the process environment is not read, both ways.
class LookupOnlyTest : public EnvironmentFixture {};

TEST_F(LookupOnlyTest, AFindingNeverComesFromTheProcessEnvironment) {
  const auto codes = [](const std::map<std::string, std::string>& variables) {
    SystemProxyOptions options;
    options.lookup = [variables](const std::string& name) -> std::optional<std::string> {
      const auto found = variables.find(name);
      if (found == variables.end()) return std::nullopt;
      return found->second;
    };
    std::vector<std::string> found;
    for (const ProxyFinding& finding : ProxyEnvironment(options).findings()) {
      found.push_back(finding.code);
    }
    return found;
  };
  const auto has = [](const std::vector<std::string>& found, const char* code) {
    return std::find(found.begin(), found.end(), code) != found.end();
  };
  set("HTTP_PROXY", "http://process.example:1");
  set("ALL_PROXY", "http://process.example:2");
  // The process holds HTTP_PROXY, the lookup does not: no "although HTTP_PROXY is set".
  std::vector<std::string> found = codes({{"http_proxy", ""}});
  EXPECT_FALSE(has(found, "variable-empty-lower"));
  EXPECT_FALSE(has(found, "variable-all-proxy"));
  unset("HTTP_PROXY");
  unset("ALL_PROXY");
  // The lookup holds them, the process does not: reported.
  found = codes({{"http_proxy", ""},
                 {"HTTP_PROXY", "http://lookup.example:1"},
                 {"all_proxy", "http://lookup.example:2"}});
  EXPECT_TRUE(has(found, "variable-empty-lower"));
  EXPECT_TRUE(has(found, "variable-all-proxy"));
}

}  // namespace
}  // namespace foundation::httpproxy

namespace foundation::httpproxy {
namespace {

// The comparison of the readings is the library's: a finding carries what each reading answers
// for the URL its setting concerns, as values.
TEST(ReadingComparisonTest, AFindingCarriesEachReadingsAnswer) {
  SystemProxyOptions options;
  options.lookup = [](const std::string& name) -> std::optional<std::string> {
    if (name == "no_proxy") return std::string("10.0.0.0/8,Example.com");
    if (name == "http_proxy") return std::string("http://proxy.example:3128");
    return std::nullopt;
  };
  const std::vector<ProxyFinding> findings = ProxyEnvironment(options).findings();
  const auto range = std::find_if(findings.begin(), findings.end(),
                                  [](const ProxyFinding& f) { return f.code == "bypass-range"; });
  ASSERT_NE(range, findings.end());
  EXPECT_EQ(range->concernedUrl, "http://10.0.0.0/");
  const Proxy proxy("proxy.example", 3128);
  const std::vector<std::pair<std::string, std::vector<Proxy>>> expected = {
      {"library", {proxy, Proxy::NO_PROXY}},
      {"curl", {Proxy::NO_PROXY}},
      {"go", {Proxy::NO_PROXY}},
      {"python", {proxy}}};
  ASSERT_EQ(range->readingAnswers.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(range->readingAnswers[i].reading, expected[i].first);
    EXPECT_EQ(entriesOf(range->readingAnswers[i].answer), expected[i].second) << expected[i].first;
  }
  // Letter case: the URL is the host in lower case, which every tool but this library matches.
  const auto upper = std::find_if(findings.begin(), findings.end(),
                                  [](const ProxyFinding& f) { return f.code == "bypass-case"; });
  ASSERT_NE(upper, findings.end());
  EXPECT_EQ(upper->concernedUrl, "http://example.com/");
}

TEST(ProxyEnvironmentFormsTest, VariablesNamesWhatTheBooleanSays) {
  const EnvironmentLookup lookup = [](const std::string& name) {
    return name == "QX_PROXY_HOST" ? std::string("override.example") : std::string();
  };
  using Variables = ProxyEnvironment::Variables;
  const ProxyEnvironment overrideOnly(lookup, Variables::OverrideOnly);
  const ProxyEnvironment both(lookup, Variables::OverrideAndSystem);
  EXPECT_EQ(overrideOnly.systemSelector(), nullptr);
  EXPECT_NE(both.systemSelector(), nullptr);
  EXPECT_EQ(overrideOnly.lookups(), ProxyEnvironment(lookup, false).lookups());
  EXPECT_EQ(both.lookups(), ProxyEnvironment(lookup, true).lookups());
  ASSERT_NE(overrideOnly.overrideSelector(), nullptr);
  EXPECT_EQ(entriesOf(overrideOnly.overrideSelector()->select("http://a/")),
            entriesOf(ProxyEnvironment(lookup, false).overrideSelector()->select("http://a/")));
}

}  // namespace
}  // namespace foundation::httpproxy
