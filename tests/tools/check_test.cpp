// httpproxy --check: each finding with an environment that triggers it and a near miss that does
// not, run through the built command.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "command_runner.h"

namespace {

using httpproxy_test::Result;
using httpproxy_test::run;

struct Finding {
  std::string code, variable, value, message;
};

// The finding lines of `out`, or with `readings` the lines comparing the readings instead.
std::vector<Finding> findingsOf(const std::string& out, bool readings = false) {
  std::vector<Finding> findings;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    EXPECT_EQ(fields.size(), 4u) << line;
    fields.resize(4);
    if ((fields[0] == "readings") != readings) continue;
    findings.push_back({fields[0], fields[1], fields[2], fields[3]});
  }
  return findings;
}

struct CheckCase {
  std::string code;
  std::vector<std::string> trigger;   // the environment that must give the finding
  std::string variable, value;        // what the finding names
  std::vector<std::string> nearMiss;  // a close environment that must give no finding at all
};

const CheckCase kCases[] = {
    // Bypass entries.
    {"bypass-range", {"no_proxy=10.0.0.0/8"}, "no_proxy", "10.0.0.0/8", {"no_proxy=10.0.0.1"}},
    {"bypass-range", {"NO_PROXY=::1/128"}, "NO_PROXY", "::1/128", {"NO_PROXY=[::1]"}},
    {"bypass-port",
     {"no_proxy=localhost:8080"},
     "no_proxy",
     "localhost:8080",
     {"no_proxy=localhost"}},
    {"bypass-port", {"no_proxy=[::1]:8080"}, "no_proxy", "[::1]:8080", {"no_proxy=[::1]"}},
    {"bypass-case",
     {"no_proxy=intranet,LocalHost"},
     "no_proxy",
     "LocalHost",
     {"no_proxy=intranet,localhost"}},
    {"bypass-plain-name",
     {"no_proxy=example.com"},
     "no_proxy",
     "example.com",
     {"no_proxy=example.com,.example.com"}},
    {"bypass-plain-name",
     {"no_proxy=example.com,.other.example,other.example"},
     "no_proxy",
     "example.com",
     {"no_proxy=*example.com,localhost"}},
    {"bypass-domain-only",
     {"no_proxy=.example.com"},
     "no_proxy",
     ".example.com",
     {"no_proxy=.example.com,example.com"}},
    {"bypass-bare-ipv6", {"no_proxy=::1"}, "no_proxy", "::1", {"no_proxy=[::1]"}},
    {"bypass-trailing-dot", {"no_proxy=intranet."}, "no_proxy", "intranet.", {"no_proxy=intranet"}},
    {"bypass-wildcard", {"no_proxy=*,localhost"}, "no_proxy", "*", {"no_proxy=*"}},
    {"bypass-blank",
     {"no_proxy=localhost intranet"},
     "no_proxy",
     "localhost intranet",
     {"no_proxy= localhost ,\tintranet "}},
    {"bypass-non-ascii",
     {"no_proxy=b\xC3\xBC"
      "cher"},
     "no_proxy",
     "b\xC3\xBC"
     "cher",
     {"no_proxy=xn--bcher-kva"}},
    // Proxy values.
    {"proxy-no-port", {"http_proxy=proxy"}, "http_proxy", "proxy", {"http_proxy=http://proxy"}},
    {"proxy-no-port",
     {"https_proxy=socks5://proxy"},
     "https_proxy",
     "socks5://proxy",
     {"https_proxy=proxy:1080"}},
    {"proxy-bad-port",
     {"http_proxy=proxy:65536"},
     "http_proxy",
     "proxy:65536",
     {"http_proxy=proxy:65535"}},
    {"proxy-bad-port", {"ftp_proxy=proxy:ftp"}, "ftp_proxy", "proxy:ftp", {"ftp_proxy=proxy:21"}},
    {"proxy-trailing-text",
     {"http_proxy=proxy:80abc"},
     "http_proxy",
     "proxy:80abc",
     {"http_proxy=proxy:80/abc"}},
    {"proxy-scheme",
     {"https_proxy=https://proxy:443"},
     "https_proxy",
     "https://proxy:443",
     {"https_proxy=http://proxy:443"}},
    {"proxy-scheme",
     {"http_proxy=socks5h://proxy:1080"},
     "http_proxy",
     "socks5h://proxy:1080",
     {"http_proxy=proxy:1080"}},
    {"proxy-raw-character",
     {"http_proxy=http://user:p@ss@proxy:80"},
     "http_proxy",
     "http://user:***@proxy:80",
     {"http_proxy=http://user:p%40ss@proxy:80"}},
    {"proxy-raw-character",
     {"http_proxy=http://user:pa/ss@proxy:80"},
     "http_proxy",
     "http://user:***@proxy:80",
     {"http_proxy=http://user:pa%2Fss@proxy:80"}},
    {"proxy-raw-character",
     {"http_proxy=http://us?er:pass@proxy:80"},
     "http_proxy",
     "http://us?er:***@proxy:80",
     {"http_proxy=http://us%3Fer:pass@proxy:80"}},
    {"proxy-raw-character",
     {"http_proxy=http://user:pa#ss@proxy:80"},
     "http_proxy",
     "http://user:***@proxy:80",
     {"http_proxy=http://user:pa%23ss@proxy:80/"}},
    {"proxy-blank", {"http_proxy= proxy:80"}, "http_proxy", " proxy:80", {"http_proxy=proxy:80"}},
    {"proxy-blank", {"http_proxy=proxy:80 "}, "http_proxy", "proxy:80 ", {"http_proxy=proxy:80"}},
    {"proxy-comma", {"http_proxy=p1:80,p2:80"}, "http_proxy", "p1:80,p2:80", {"http_proxy=p1:80"}},
    // Variables.
    {"variable-empty-lower",
     {"http_proxy=", "HTTP_PROXY=proxy:80"},
     "http_proxy",
     "",
     {"HTTP_PROXY=proxy:80"}},
    {"variable-empty-lower",
     {"no_proxy=", "NO_PROXY=localhost"},
     "no_proxy",
     "",
     {"no_proxy=", "NO_PROXY="}},
    {"variable-both-differ",
     {"https_proxy=a:80", "HTTPS_PROXY=b:80"},
     "HTTPS_PROXY",
     "b:80",
     {"https_proxy=a:80", "HTTPS_PROXY=a:80"}},
    {"variable-cgi",
     {"REQUEST_METHOD=GET", "HTTP_PROXY=evil:80"},
     "HTTP_PROXY",
     "evil:80",
     {"HTTP_PROXY=evil:80"}},
    {"variable-all-proxy",
     {"all_proxy=socks5://u:pw@proxy:1080"},
     "all_proxy",
     "socks5://u:***@proxy:1080",
     {"all_proxies=socks5://proxy:1080"}},
    {"variable-mixed-case",
     {"No_Proxy=localhost"},
     "No_Proxy",
     "localhost",
     {"NO_PROXY=localhost"}},
    {"variable-mixed-case",
     {"Http_Proxy=proxy:80"},
     "Http_Proxy",
     "proxy:80",
     {"http_proxy=proxy:80"}},
    // Override.
    {"override-incomplete",
     {"QX_PROXY_HOST=ov", "QX_PROXY_PORT=80x"},
     "QX_PROXY_PORT",
     "80x",
     {"QX_PROXY_HOST=ov", "QX_PROXY_PORT=80"}},
    {"override-incomplete", {"QX_PROXY_HOST=ov"}, "QX_PROXY_PORT", "", {}},
    {"override-incomplete", {"QX_PROXY_PORT=8080"}, "QX_PROXY_HOST", "", {}},
    {"override-password-alone",
     {"QX_PROXY_HOST=ov", "QX_PROXY_PORT=80", "QX_PROXY_PASSWORD=s3cr3t"},
     "QX_PROXY_PASSWORD",
     "***",
     {"QX_PROXY_HOST=ov", "QX_PROXY_PORT=80", "QX_PROXY_USERNAME=u", "QX_PROXY_PASSWORD=s3cr3t"}},
};

TEST(HttpproxyCheckTest, EachCheckHasATriggerAndANearMiss) {
  for (const CheckCase& test : kCases) {
    SCOPED_TRACE(test.code + " with " + test.trigger.front());
    const Result triggered = run({"--check"}, test.trigger);
    EXPECT_EQ(triggered.status, 1) << triggered.err;
    bool found = false;
    for (const Finding& finding : findingsOf(triggered.out)) {
      if (finding.code != test.code) continue;
      found = true;
      EXPECT_EQ(finding.variable, test.variable);
      EXPECT_EQ(finding.value, test.value);
      // One sentence a user can act on: what happens, then what to write instead.
      EXPECT_NE(finding.message.find(". "), std::string::npos) << finding.message;
    }
    EXPECT_TRUE(found) << triggered.out;

    const Result missed = run({"--check"}, test.nearMiss);
    EXPECT_EQ(missed.status, 0) << missed.out;
    EXPECT_EQ(missed.out, "");
  }
}

TEST(HttpproxyCheckTest, FindingsAreInReadingOrderAndNamePassingValues) {
  const Result result =
      run({"--check"}, {"no_proxy=10.0.0.0/8,.b.example", "http_proxy=proxy", "QX_PROXY_HOST=ov"});
  const std::vector<Finding> findings = findingsOf(result.out);
  ASSERT_EQ(findings.size(), 4u) << result.out;
  EXPECT_EQ(findings[0].code, "override-incomplete");
  EXPECT_EQ(findings[1].code, "proxy-no-port");
  EXPECT_EQ(findings[2].code, "bypass-range");
  EXPECT_EQ(findings[3].code, "bypass-domain-only");
  EXPECT_EQ(findings[2].message,
            "compared as text, it matches no host; curl and Go read it as an address range. List "
            "the hosts, or use a suffix pattern such as .internal.example");
  // The message says what the library makes of the value.
  EXPECT_NE(findings[1].message.find("http URLs get no proxy from it"), std::string::npos);
}

// Under a finding, what each reading answers for a URL the setting concerns, where they differ.
TEST(HttpproxyCheckTest, ShowsWhereTheReadingsAnswerDifferently) {
  const std::vector<std::string> environment = {"no_proxy=10.0.0.0/8,.b.example,::1,Example.com",
                                                "http_proxy=http://u:s3cr3t@proxy:3128"};
  const Result result = run({"--check"}, environment);
  const std::vector<Finding> readings = findingsOf(result.out, true);
  ASSERT_EQ(readings.size(), 5u) << result.out;
  // The library falls back to a direct connection; the tools never do.
  const std::string proxied = "PROXY proxy:3128; DIRECT";
  const std::string toolProxied = "PROXY proxy:3128";
  EXPECT_EQ(readings[0].variable, "no_proxy");
  EXPECT_EQ(readings[0].value, "http://10.0.0.0/");
  EXPECT_EQ(readings[0].message,
            "library " + proxied + " | curl DIRECT | go DIRECT | python " + toolProxied);
  EXPECT_EQ(readings[1].value, "http://b.example/");
  EXPECT_EQ(readings[1].message,
            "library " + proxied + " | curl DIRECT | go " + toolProxied + " | python DIRECT");
  EXPECT_EQ(readings[2].value, "http://[::1]/");
  EXPECT_EQ(readings[3].value, "http://example.com/");      // bypass-case
  EXPECT_EQ(readings[4].value, "http://www.Example.com/");  // bypass-plain-name
  EXPECT_EQ(result.out.find("s3cr3t"), std::string::npos);
  // Each comparison follows its finding; the override variables concern no URL.
  const std::size_t range = result.out.find("bypass-range");
  ASSERT_NE(range, std::string::npos);
  EXPECT_EQ(result.out.compare(result.out.find('\n', range) + 1, 9, "readings\t"), 0);
  EXPECT_EQ(
      findingsOf(run({"--check"}, {"QX_PROXY_HOST=ov", "http_proxy=http://p:1"}).out, true).size(),
      0u);

  const Result json = run({"--check", "--json"}, environment);
  const nlohmann::ordered_json document = nlohmann::ordered_json::parse(json.out);
  EXPECT_EQ(document.dump(2) + "\n", json.out);
  EXPECT_EQ(document[0]["readings"]["url"], "http://10.0.0.0/");
  EXPECT_EQ(document[0]["readings"]["go"], "DIRECT");
  EXPECT_EQ(document[0]["readings"]["library"], proxied);
  // Left out with --no-env: the readings are of the system variables.
  EXPECT_EQ(findingsOf(run({"--check", "--no-env"}, {"QX_PROXY_HOST=ov"}).out, true).size(), 0u);
}

TEST(HttpproxyCheckTest, LeftOutSourcesAreNotChecked) {
  const std::vector<std::string> environment = {"no_proxy=10.0.0.0/8", "all_proxy=p:1",
                                                "QX_PROXY_HOST=ov"};
  const std::vector<Finding> withoutSystem =
      findingsOf(run({"--check", "--no-env"}, environment).out);
  ASSERT_EQ(withoutSystem.size(), 1u);
  EXPECT_EQ(withoutSystem[0].code, "override-incomplete");
  const Result neither = run({"--check", "--no-env", "--no-override"}, environment);
  EXPECT_EQ(neither.status, 0);
  EXPECT_EQ(neither.out, "");
  EXPECT_EQ(findingsOf(run({"--check", "--no-override"}, environment).out).size(), 2u);
}

TEST(HttpproxyCheckTest, JsonIsOneArrayOfFindings) {
  const Result result =
      run({"--check", "--json"},
          {"no_proxy=10.0.0.0/8", "http_proxy=http://u:p@w\"d@proxy:80", "ftp_proxy=p:80\x01"});
  EXPECT_EQ(result.status, 1);
  const nlohmann::ordered_json document = nlohmann::ordered_json::parse(result.out);
  EXPECT_EQ(document.dump(2) + "\n", result.out);
  ASSERT_EQ(document.size(), 3u);
  EXPECT_EQ(document[0]["code"], "proxy-raw-character");
  EXPECT_EQ(document[0]["value"], "http://u:***@proxy:80");
  EXPECT_FALSE(document[0].contains("others"));
  EXPECT_EQ(document[1]["code"], "proxy-trailing-text");
  // Every text of a finding is one line: the library writes the control byte as an escape.
  EXPECT_EQ(document[1]["value"], "p:80\\x01");
  const nlohmann::ordered_json& range = document[2];
  EXPECT_EQ(range["variable"], "no_proxy");
  EXPECT_EQ(range["others"], "curl and Go read it as an address range");
  EXPECT_NE(range["message"].get<std::string>().find(range["others"].get<std::string>()),
            std::string::npos);

  const Result clean = run({"--check", "--json"}, {"http_proxy=http://proxy:3128"});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "[]\n");
}

TEST(HttpproxyCheckTest, NeverPrintsAPasswordOrARawControlByte) {
  const std::vector<std::string> environment = {
      "http_proxy=http://u:s3cr3t@pw@proxy:80", "HTTP_PROXY=http://u:s3cr3t@other:80",
      "all_proxy=http://u:s3cr3t/x@proxy:80", "QX_PROXY_PASSWORD=s3cr3t",
      "no_proxy=a\tb,C\x1b[2Jd"};
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--check"}, {"--check", "--json"}}) {
    const Result result = run(arguments, environment);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out.find("s3cr3t"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << result.out;
  }
  const std::vector<Finding> findings = findingsOf(run({"--check"}, environment).out);
  const auto upperCase = std::find_if(findings.begin(), findings.end(),
                                      [](const Finding& f) { return f.code == "bypass-case"; });
  ASSERT_NE(upperCase, findings.end());
  EXPECT_EQ(upperCase->value, "C\\x1b[2Jd");
}

TEST(HttpproxyCheckTest, TakesNoUrlsAndNoOtherMode) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--check", "http://x/"}, {"--check", "--explain"}, {"--check", "--proxy", "p:1"}}) {
    const Result result = run(arguments, {"no_proxy=10.0.0.0/8"});
    EXPECT_EQ(result.status, 2) << arguments.back();
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("--check"), std::string::npos) << result.err;
  }
}

}  // namespace
