#include "httpproxy/pac.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <iterator>

#include "httpproxy/diagnostics.h"
#include "pac/helper_children.h"
#include "pac/pac_answer.h"
#include "pac/pac_url.h"
#include "proxy_list_entries.h"

namespace foundation::httpproxy {
namespace {

using namespace std::chrono_literals;

PacOptions testOptions() {
  PacOptions options;
  options.helperPath = HTTPPROXY_PAC_HELPER;
  options.timeout = 1000ms;
  // Nothing leaves the machine: names come from this table.
  options.resolver = [](const std::string& name) -> std::vector<std::string> {
    if (name == "intranet.example") return {"10.1.2.3", "fd00::5"};
    if (name == "v6only.example") return {"2001:db8::7"};
    if (name == "public.example") return {"198.51.100.20"};
    return {};
  };
  options.myIpAddress = "10.9.8.7";
  return options;
}

// 2027-03-01 (a Monday) 09:30:15 GMT, and local time the same, TZ being UTC in these tests.
std::chrono::system_clock::time_point mondayMorning() {
  std::tm at{};
  at.tm_year = 2027 - 1900;
  at.tm_mon = 2;
  at.tm_mday = 1;
  at.tm_hour = 9;
  at.tm_min = 30;
  at.tm_sec = 15;
  return std::chrono::system_clock::from_time_t(timegm(&at));
}

class PacTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

// A selector whose script returns the value of the expression in the URL's path, to try the
// built-in functions one expression at a time.
std::shared_ptr<PacSelector> expressionSelector(PacOptions options = testOptions()) {
  options.clock = mondayMorning;
  return pacProxySelector(
      "function FindProxyForURL(url, host) {\n"
      "  return String(eval(decodeURIComponent(url.substring(url.indexOf('/', 7) + 1))));\n"
      "}\n",
      options);
}

std::string encoded(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

TEST_F(PacTest, TheStandardFunctionsFollowTheirDefinitions) {
  const auto selector = expressionSelector();
  const struct {
    const char* expression;
    const char* value;
  } cases[] = {
      {"isPlainHostName('www')", "true"},
      {"isPlainHostName('www.example')", "false"},
      {"isPlainHostName('::1')", "false"},
      {"dnsDomainIs('www.example.com', '.example.com')", "true"},
      {"dnsDomainIs('www', '.example.com')", "false"},
      {"dnsDomainIs('WWW.Example.COM', '.example.com')", "true"},
      // localHostOrDomainIs: the exact name, or a plain host matching the first label.
      {"localHostOrDomainIs('www.netscape.com', 'www.netscape.com')", "true"},
      {"localHostOrDomainIs('www', 'www.netscape.com')", "true"},
      {"localHostOrDomainIs('www.mcom.com', 'www.netscape.com')", "false"},
      {"localHostOrDomainIs('home.netscape.com', 'www.netscape.com')", "false"},
      {"dnsDomainLevels('www')", "0"},
      {"dnsDomainLevels('www.netscape.com')", "2"},
      // shExpMatch: '*' and '?' alone are special.
      {"shExpMatch('http://home.netscape.com/people/ari/index.html', '*/ari/*')", "true"},
      {"shExpMatch('http://home.netscape.com/people/montulli/index.html', '*/ari/*')", "false"},
      {"shExpMatch('a.b', 'a?b')", "true"},
      {"shExpMatch('axb', 'a.b')", "false"},
      {"shExpMatch('a+b', 'a+b')", "true"},
      {"shExpMatch('aab', 'a+b')", "false"},
      {"shExpMatch('(x)', '(x)')", "true"},
      {"shExpMatch('[x]', '[x]')", "true"},
      {"shExpMatch('x', '[x]')", "false"},
      {"shExpMatch('a\\\\b', 'a\\\\b')", "true"},
      {"shExpMatch('abc', '*')", "true"},
      {"shExpMatch('', '?')", "false"},
      // isInNet and the look-ups, IPv4 only; the Ex functions every family.
      {"isInNet('10.1.2.3', '10.0.0.0', '255.0.0.0')", "true"},
      {"isInNet('10.1.2.3', '10.1.0.0', '255.255.0.0')", "true"},
      {"isInNet('10.1.2.3', '10.2.0.0', '255.255.0.0')", "false"},
      {"isInNet('10.1.2.3', '0.0.0.0', '0.0.0.0')", "true"},
      {"isInNet('intranet.example', '10.1.2.0', '255.255.255.0')", "true"},
      {"isInNet('unknown.example', '10.0.0.0', '255.0.0.0')", "false"},
      {"isInNet('10.1.2.3', '10.0.0.0', 'garbage')", "false"},
      {"dnsResolve('intranet.example')", "10.1.2.3"},
      {"dnsResolve('v6only.example')", "null"},
      {"dnsResolve('unknown.example')", "null"},
      {"isResolvable('public.example')", "true"},
      {"isResolvable('v6only.example')", "false"},
      {"dnsResolveEx('intranet.example')", "10.1.2.3;fd00::5"},
      {"isResolvableEx('v6only.example')", "true"},
      {"isInNetEx('v6only.example', '2001:db8::/32')", "true"},
      {"isInNetEx('intranet.example', 'fd00::/8')", "true"},
      {"isInNetEx('10.1.2.3', '10.0.0.0/8')", "true"},
      {"isInNetEx('10.1.2.3', '10.0.0.0/16')", "false"},
      {"isInNetEx('::ffff:1.2.3.4', '::ffff:0:0/96')", "true"},
      {"myIpAddress()", "10.9.8.7"},
      {"myIpAddressEx()", "10.9.8.7"},
      {"sortIpAddressList('10.2.3.9;2001:4898:28:3:201:2ff:feea:fc14;::1;10.2.3.10')",
       "::1;2001:4898:28:3:201:2ff:feea:fc14;10.2.3.9;10.2.3.10"},
      {"sortIpAddressList('10.2.3.9;not an address')", "false"},
      {"getClientVersion()", "1.0"},
      // Monday 2027-03-01 09:30:15.
      {"weekdayRange('MON')", "true"},
      {"weekdayRange('TUE')", "false"},
      {"weekdayRange('MON', 'FRI')", "true"},
      {"weekdayRange('FRI', 'MON')", "true"},  // wraps over the weekend
      {"weekdayRange('TUE', 'SUN')", "false"},
      {"weekdayRange('SAT', 'MON', 'GMT')", "true"},
      {"weekdayRange('MONDAY')", "false"},
      {"dateRange(1)", "true"},
      {"dateRange(2)", "false"},
      {"dateRange('MAR')", "true"},
      {"dateRange(2027)", "true"},
      {"dateRange(28, 3)", "true"},  // wraps over the end of the month
      {"dateRange(2, 27)", "false"},
      {"dateRange('DEC', 'MAR')", "true"},  // wraps over the end of the year
      {"dateRange('APR', 'NOV')", "false"},
      {"dateRange(2026, 2027)", "true"},
      {"dateRange(2028, 2026)", "false"},  // years do not wrap
      {"dateRange(1, 'MAR', 31, 'MAR')", "true"},
      {"dateRange(15, 'FEB', 1, 'MAR')", "true"},  // whole dates, not field by field
      {"dateRange(2, 'MAR', 28, 'FEB')", "false"},
      {"dateRange(2, 'MAR', 1, 'MAR')", "true"},  // wraps round the whole year
      {"dateRange('FEB', 2027, 'MAR', 2027)", "true"},
      {"dateRange('NOV', 2026, 'FEB', 2027)", "false"},
      {"dateRange(1, 'MAR', 2027, 1, 'MAR', 2027)", "true"},
      {"dateRange(2, 'MAR', 2027, 1, 'APR', 2027)", "false"},
      // One value from each category is that single date.
      {"dateRange(1, 'MAR')", "true"},
      {"dateRange(2, 'MAR')", "false"},
      {"dateRange(1, 'FEB')", "false"},
      {"dateRange(1, 'MAR', 2027)", "true"},
      {"dateRange(1, 'MAR', 2026)", "false"},
      {"dateRange('MAR', 2027)", "true"},
      {"dateRange('MAR', 2028)", "false"},
      {"dateRange(1, 'MAR', 2027, 'GMT')", "true"},
      {"dateRange(1, 'MAR', 2027, 1, 'MAR')", "false"},  // five values are no form
      {"dateRange('MAR', 1)", "false"},
      {"dateRange(2027, 'MAR')", "false"},
      {"timeRange(9)", "true"},
      {"timeRange(10)", "false"},
      {"timeRange(9, 17)", "true"},
      {"timeRange(22, 6)", "false"},
      {"timeRange(22, 9)", "true"},  // the night, to the end of 9 o'clock
      {"timeRange(9, 30, 9, 30)", "true"},
      {"timeRange(9, 31, 17, 0)", "false"},
      {"timeRange(9, 30, 15, 9, 30, 15)", "true"},
      {"timeRange(9, 30, 15, 9, 30, 14)", "true"},   // wraps round the whole day
      {"timeRange(9, 30, 16, 9, 30, 14)", "false"},  // all but the second it is
      {"timeRange(9, 30, 16, 10, 0, 0)", "false"},
      {"timeRange(9, 'GMT')", "true"},
      {"timeRange(24)", "false"},
  };
  for (const auto& c : cases) {
    const PacEvaluation evaluation =
        selector->evaluate("http://test.example/" + encoded(c.expression));
    EXPECT_EQ(evaluation.returned, c.value) << c.expression << ": " << evaluation.failure;
  }
}

// shExpMatch walks the strings without a regular expression; the plain reference is the
// expression every '*' and '?' stand for, every other character escaped.
TEST_F(PacTest, ShExpMatchAgreesWithItsRegularExpressionOnRandomInput) {
  const auto selector = expressionSelector();
  // Half the strings are made from their pattern, so that many of them match.
  const std::string program = R"((function () {
  var seed = 12345, bad = 0, alphabet = 'ab.*?+(';
  function next(n) { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; }
  function text(n, from) {
    var t = '';
    for (var i = next(n); i > 0; i--) t += from.charAt(next(from.length));
    return t;
  }
  for (var k = 0; k < 3000; k++) {
    var p = text(7, alphabet), s = '', source = '^';
    if (k % 2 === 0) {
      s = text(8, 'ab.+(');
    } else {
      for (var j = 0; j < p.length; j++) {
        var d = p.charAt(j);
        s += d === '*' ? text(3, 'ab.+(') : d === '?' ? text(2, 'ab.+(').charAt(0) || 'a' : d;
      }
    }
    for (var i = 0; i < p.length; i++) {
      var c = p.charAt(i);
      source += c === '*' ? '.*' : c === '?' ? '.' : /[a-z]/.test(c) ? c : '\\' + c;
    }
    if (shExpMatch(s, p) !== new RegExp(source + '$').test(s)) bad++;
  }
  return bad;
})())";
  const PacEvaluation evaluation = selector->evaluate("http://x/" + encoded(program));
  EXPECT_EQ(evaluation.returned, "0") << evaluation.failure;
}

TEST_F(PacTest, LookUpsCanBeSwitchedOff) {
  PacOptions options = testOptions();
  options.nameLookups = false;
  const auto selector = expressionSelector(options);
  for (const auto& [expression, value] :
       {std::pair<const char*, const char*>{"dnsResolve('intranet.example')", "null"},
        {"isResolvable('intranet.example')", "false"},
        {"dnsResolveEx('intranet.example')", ""},
        {"dnsResolve('10.1.2.3')", "10.1.2.3"}}) {
    const PacEvaluation evaluation = selector->evaluate("http://x/" + encoded(expression));
    EXPECT_EQ(evaluation.returned, value) << expression;
    for (const PacLookUp& lookUp : evaluation.lookUps)
      EXPECT_EQ(lookUp.addresses, "") << expression;
  }
}

TEST_F(PacTest, TheAnswersEntriesAreReadOrLeftOut) {
  const struct {
    const char* returned;
    std::vector<Proxy> proxies;
    std::size_t leftOut;
  } cases[] = {
      {"DIRECT", {Proxy::NO_PROXY}, 0},
      {"PROXY a.example:3128; PROXY b.example:8080; DIRECT",
       {Proxy("a.example", 3128), Proxy("b.example", 8080), Proxy::NO_PROXY},
       0},
      {"proxy a:1;direct", {Proxy("a", 1), Proxy::NO_PROXY}, 0},
      {"  HTTP   a  ;  ;;  Direct  ", {Proxy("a", 80), Proxy::NO_PROXY}, 0},
      {"PROXY [2001:db8::1]:3128; PROXY [::1]",
       {Proxy("[2001:db8::1]", 3128), Proxy("[::1]", 80)},
       0},
      {"PROXY 10.1.2.3:8080; PROXY under_score.example:1",
       {Proxy("10.1.2.3", 8080), Proxy("under_score.example", 1)},
       0},
      // An entry that cannot be used ends the answer: those before it stand, nothing after it.
      {"SOCKS5 s:1080; DIRECT", {}, 2},
      {"HTTPS secure:443; DIRECT", {}, 2},
      {"PROXY a:1; SOCKS b:2; DIRECT", {Proxy("a", 1)}, 2},
      {"PROXY a:1; PROXY http://p:80; DIRECT", {Proxy("a", 1)}, 2},
      {"HTTPS secure:443; SOCKS s:1080; SOCKS4 s:1; SOCKS5 s:1; PROXY p:1", {}, 5},
      {"DIRECT; GOPHER g:1; PROXY p:1", {Proxy::NO_PROXY}, 2},
      {"", {}, 0},
  };
  for (const auto& c : cases) {
    const pac::ReadAnswer read = pac::readAnswer(c.returned);
    EXPECT_EQ(entriesOf(read.proxies), c.proxies) << c.returned;
    std::size_t leftOut = 0;
    for (const PacEntry& entry : read.entries) {
      if (!entry.kept) {
        ++leftOut;
        EXPECT_FALSE(entry.why.empty()) << entry.text;
      }
    }
    EXPECT_EQ(leftOut, c.leftOut) << c.returned;
    EXPECT_EQ(read.ended.empty(), leftOut == 0) << c.returned;
  }
  // The explanation names the entry that ended the answer, in it and in each entry after it.
  const pac::ReadAnswer ended = pac::readAnswer("PROXY a:1; SOCKS5 b:2; DIRECT");
  ASSERT_EQ(ended.entries.size(), 3u);
  EXPECT_TRUE(ended.entries[0].kept);
  EXPECT_EQ(ended.entries[1].why, "SOCKS5 cannot be spoken here; it ends the answer");
  EXPECT_EQ(ended.entries[2].why, "after \"SOCKS5 b:2\", which ended the answer");
  EXPECT_NE(ended.ended.find("\"SOCKS5 b:2\""), std::string::npos) << ended.ended;
}

// Each malformed entry alone, and why it is refused.
TEST_F(PacTest, AMalformedEntryIsRefusedWithWhy) {
  const struct {
    const char* entry;
    const char* why;  // a piece of it
  } cases[] = {
      {"PROXY http://p:80", "names no scheme"},
      {"PROXY p:0", "a number from 1 to 65535"},
      {"PROXY p:70000", "a number from 1 to 65535"},
      {"PROXY p:8x", "a number from 1 to 65535"},
      {"PROXY p:", "an empty port"},
      {"PROXY :80", "no host"},
      {"PROXY -:80", "no host name or address"},
      {"PROXY a..b:1", "no host name or address"},
      {"PROXY -a.example:1", "no host name or address"},
      {"PROXY p%41:1", "no host name or address"},
      {"PROXY [1.2.3.4]:80", "not an IPv6 address"},
      {"PROXY [::1", "without its ']'"},
      {"PROXY [::1]x", "text after the IPv6 host"},
      {"PROXY 2001:db8::1:3128", "a number from 1 to 65535"},  // an IPv6 host comes in brackets
      {"PROXY user:pw@p:80", "no user information"},
      {"PROXY a b", "blanks inside"},
      {"DIRECT x", "text after DIRECT"},
      {"GOPHER g:1", "no keyword"},
  };
  for (const auto& c : cases) {
    const pac::ReadAnswer read = pac::readAnswer(c.entry);
    ASSERT_EQ(read.entries.size(), 1u) << c.entry;
    EXPECT_FALSE(read.entries[0].kept) << c.entry;
    EXPECT_NE(read.entries[0].why.find(c.why), std::string::npos)
        << c.entry << ": " << read.entries[0].why;
    EXPECT_TRUE(read.proxies.empty()) << c.entry;
  }
}

TEST_F(PacTest, APasswordInAnEntryIsMaskedWhereverItIsShown) {
  const pac::ReadAnswer read = pac::readAnswer("PROXY a:1; PROXY user:hunter2@p:80; DIRECT");
  ASSERT_EQ(read.entries.size(), 3u);
  EXPECT_EQ(read.entries[1].text, "PROXY user:***@p:80");
  EXPECT_EQ(pac::maskedAnswer("PROXY a:1; PROXY user:hunter2@p:80;DIRECT"),
            "PROXY a:1; PROXY user:***@p:80;DIRECT");
  const auto selector = pacProxySelector(
      "function FindProxyForURL(u, h) { return 'PROXY user:hunter2@p:80; DIRECT'; }",
      testOptions());
  const PacEvaluation evaluation = selector->evaluate("http://a/");
  EXPECT_TRUE(evaluation.failed);
  for (const std::string& text : {evaluation.returned, evaluation.failure,
                                  evaluation.entries.at(0).text, evaluation.entries.at(1).why}) {
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
  }
}

TEST_F(PacTest, AnAnswerWithNothingUsableFailsClosed) {
  for (const char* returned :
       {"", "SOCKS5 s:1080", "HTTPS p:443", "garbage", "SOCKS5 s:1080; DIRECT",
        "HTTPS secure:443; DIRECT", "PROXY http://p:80; DIRECT"}) {
    const auto selector = pacProxySelector(
        std::string("function FindProxyForURL(u, h) { return '") + returned + "'; }",
        testOptions());
    const PacEvaluation evaluation = selector->evaluate("http://example.com/");
    EXPECT_TRUE(evaluation.failed) << returned;
    EXPECT_TRUE(evaluation.answer.empty()) << returned;
    EXPECT_TRUE(selector->select("http://example.com/").empty()) << returned;
  }
  const auto partly = pacProxySelector(
      "function FindProxyForURL(u, h) { return 'PROXY a:1; SOCKS b:2; DIRECT'; }", testOptions());
  const PacEvaluation evaluation = partly->evaluate("http://example.com/");
  EXPECT_FALSE(evaluation.failed);
  EXPECT_EQ(entriesOf(evaluation.answer), std::vector<Proxy>{Proxy("a", 1)});
  // A caller's explicit choice stays its own.
  PacOptions direct = testOptions();
  direct.directOnFailure = true;
  const auto selector =
      pacProxySelector("function FindProxyForURL(u, h) { return 'SOCKS s:1; PROXY p:1'; }", direct);
  EXPECT_EQ(entriesOf(selector->select("http://example.com/")),
            std::vector<Proxy>{Proxy::NO_PROXY});
}

TEST_F(PacTest, TheScriptSeesTheParsedURLWithNoCredentialsPathOrTokenOfASecureURL) {
  const struct {
    const char* url;
    const char* seen;  // "" where the script is not asked
    const char* host;
  } cases[] = {
      {"http://alice:secret@www.example.com:8080/a/b?q=1#frag",
       "http://www.example.com:8080/a/b?q=1", "www.example.com"},
      {"https://alice:secret@bank.example/account?token=SECRET", "https://bank.example/",
       "bank.example"},
      {"https://bank.example:8443/x", "https://bank.example:8443/", "bank.example"},
      {"https://bank.example:443/x", "https://bank.example/", "bank.example"},
      {"http://bank.example:0080/x", "http://bank.example/x", "bank.example"},
      {"wss://chat.example/room?key=SECRET", "wss://chat.example/", "chat.example"},
      {"http://[2001:db8::1]:81/x", "http://[2001:db8::1]:81/x", "2001:db8::1"},
      {"http://[2001:DB8:0::1]/", "http://[2001:db8::1]/", "2001:db8::1"},
      {"HTTP://WWW.Example.COM/Path", "http://www.example.com/Path", "www.example.com"},
      {"ftp://files.example", "ftp://files.example/", "files.example"},
      {"http://host?q=1", "http://host/?q=1", "host"},
      {"http://a:p@w@host/x", "http://host/x", "host"},
      {"http://alice:p@ss:w@host/x", "http://host/x", "host"},
      // Blanks at either end are dropped before the URL is read.
      {" https://alice:hunter2@bank.example/account?token=SECRET", "https://bank.example/",
       "bank.example"},
      {"\thttps://bank.example/a?token=SECRET \n", "https://bank.example/", "bank.example"},
      // IPv4 hosts in the forms the C library reads, as the connection will use them.
      {"http://010.0.0.1/", "http://8.0.0.1/", "8.0.0.1"},
      {"http://0x0a.0.0.1/", "http://10.0.0.1/", "10.0.0.1"},
      {"http://10.1/", "http://10.0.0.1/", "10.0.0.1"},
      {"http://167772161:8080/", "http://10.0.0.1:8080/", "10.0.0.1"},
      // Nothing of a URL that is not scheme://host, or whose password may hold a raw byte that
      // ends the authority.
      {"alice:hunter2@host:8080", "", ""},
      {"http:alice:hunter2@host/", "", ""},
      {"http:/alice:hunter2@host/", "", ""},
      {"http:///alice:hunter2@host/", "", ""},
      {"http:\\\\alice:hunter2@host\\", "", ""},
      {"http://alice:hunter2/x@host/", "", ""},
      {"http://alice:hunter2?x@host/", "", ""},
      {"http://alice:hunter2#x@host/", "", ""},
      {"http://alice:12/hunter2@host/", "", ""},
      {"http://host:99999/", "", ""},
      {"http://[1.2.3.4]/", "", ""},
      {"http://[::1/", "", ""},
      {"1http://host/", "", ""},
      {"www.example.com", "", ""},
  };
  for (const auto& c : cases) {
    const pac::ScriptView view = pac::scriptView(c.url, false);
    EXPECT_EQ(view.url, c.seen) << c.url;
    EXPECT_EQ(view.host, c.host) << c.url;
    EXPECT_EQ(view.failure.empty(), *c.seen != '\0') << c.url << ": " << view.failure;
  }
  // With every path hidden, every URL is its origin.
  for (const auto& [url, seen] :
       {std::pair<const char*, const char*>{"http://alice:pw@host:81/a?b#c", "http://host:81/"},
        {"ftp://files.example/pub/x", "ftp://files.example/"},
        {"http://host?q", "http://host/"}}) {
    EXPECT_EQ(pac::scriptView(url, true).url, seen) << url;
  }
  // Through the script: one proxy for what it would see of a secure URL's path, another else.
  const auto selector = pacProxySelector(
      "function FindProxyForURL(url, host) {\n"
      "  if (url.indexOf('token') >= 0 || url.indexOf('secret') >= 0) return 'PROXY leak:1';\n"
      "  return host == 'bank.example' ? 'PROXY clean:2' : 'DIRECT';\n"
      "}\n",
      testOptions());
  EXPECT_EQ(entriesOf(selector->select("https://alice:secret@bank.example/a?token=1")),
            std::vector<Proxy>{Proxy("clean", 2)});
  EXPECT_EQ(entriesOf(selector->select(" https://bank.example/a?token=1")),
            std::vector<Proxy>{Proxy("clean", 2)});
  EXPECT_EQ(entriesOf(selector->select("http://bank.example/a?token=1")),
            std::vector<Proxy>{Proxy("leak", 1)});
  const PacEvaluation refused = selector->evaluate("http:/alice:secret@bank.example/");
  EXPECT_TRUE(refused.failed);
  EXPECT_EQ(refused.url, "");
  EXPECT_NE(refused.failure.find("scheme://host"), std::string::npos) << refused.failure;
}

// An octal, hexadecimal or short IPv4 host is what the connection reaches: a script that sends
// 10/8 direct must not send http://010.0.0.1/ (8.0.0.1) there.
TEST_F(PacTest, AnIPv4HostReachesTheScriptAsInetAtonReadsIt) {
  std::uint32_t seed = 7;
  const auto next = [&seed](std::size_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::size_t>(seed >> 8) % n;
  };
  const std::string alphabet = "0123456789.x.abcdef0.";
  for (int i = 0; i < 20000; ++i) {
    std::string host;
    for (std::size_t n = 1 + next(14); n > 0; --n) host += alphabet[next(alphabet.size())];
    in_addr address{};
    std::string expected = host;
    if (inet_aton(host.c_str(), &address) != 0) expected = inet_ntoa(address);
    const pac::ScriptView view = pac::scriptView("http://" + host + "/p", false);
    if (!view.failure.empty()) continue;  // a host such as "0x" followed by a port-less path
    EXPECT_EQ(view.host, expected) << host;
    EXPECT_EQ(view.url, "http://" + expected + "/p") << host;
  }
  const auto selector = pacProxySelector(
      "function FindProxyForURL(url, host) {\n"
      "  return isInNet(host, '10.0.0.0', '255.0.0.0') ? 'DIRECT' : 'PROXY p:1';\n"
      "}\n",
      testOptions());
  for (const auto& [url, direct] : {std::pair<const char*, bool>{"http://010.0.0.1/", false},
                                    {"http://0x0a.0.0.1/", true},
                                    {"http://10.1/", true},
                                    {"http://167772161/", true},
                                    {"http://012.0.0.1/", true}}) {
    EXPECT_EQ(entriesOf(selector->select(url)),
              direct ? std::vector<Proxy>{Proxy::NO_PROXY} : std::vector<Proxy>{Proxy("p", 1)})
        << url;
  }
}

// The view is read from the masked URL: it is the same for a URL and for the URL as the mask
// writes it, so no byte the mask hides reaches the script, whatever the password holds.
TEST_F(PacTest, NoByteTheMaskHidesReachesTheScriptOnRandomURLs) {
  std::uint32_t seed = 11;
  const auto next = [&seed](std::size_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::size_t>(seed >> 8) % n;
  };
  const char* const pieces[] = {"http", "https", "://", ":",      "/",      "\\",  "?",   "#",
                                "@",    " ",     "\t",  "host",   "[",      "]",   "::1", "80",
                                "0x",   ".",     "%40", "SECRET", "SECRET", "ftp", "a"};
  for (int i = 0; i < 50000; ++i) {
    std::string url;
    for (std::size_t n = 1 + next(12); n > 0; --n) url += pieces[next(std::size(pieces))];
    const std::string masked = maskUserInfo(url);
    for (const bool hideEveryPath : {false, true}) {
      const pac::ScriptView view = pac::scriptView(url, hideEveryPath);
      const pac::ScriptView ofMasked = pac::scriptView(masked, hideEveryPath);
      EXPECT_EQ(view.url, ofMasked.url) << url;
      EXPECT_EQ(view.host, ofMasked.host) << url;
      if (masked.find("SECRET") == std::string::npos) {
        EXPECT_EQ(view.url.find("SECRET"), std::string::npos) << url;
      }
    }
  }
}

TEST_F(PacTest, AScriptThatDoesNotCompileIsRefusedWithItsLine) {
  for (const char* script : {"function FindProxyForURL(u, h) {\n  return (u) => 'DIRECT';\n}\n",
                             "function FindProxyForURL(u, h) {\n  return 'DIRECT'\n\n  }}\n",
                             "throw new Error('refused at the top');\n"}) {
    try {
      (void)pacProxySelector(script, testOptions());
      ADD_FAILURE() << "accepted: " << script;
    } catch (const std::invalid_argument& refused) {
      const std::string message = refused.what();
      EXPECT_NE(message.find("line "), std::string::npos) << message;
    }
  }
  for (const char* script : {"var x = 1;", "var FindProxyForURL = 'DIRECT';",
                             "function findProxyForURL(u, h) { return 'DIRECT'; }"}) {
    try {
      (void)pacProxySelector(script, testOptions());
      ADD_FAILURE() << "accepted: " << script;
    } catch (const std::invalid_argument& refused) {
      EXPECT_NE(std::string(refused.what()).find("no FindProxyForURL"), std::string::npos)
          << refused.what();
    }
  }
  PacOptions missing = testOptions();
  missing.helperPath = "/nonexistent/httpproxy-pac-helper";
  try {
    (void)pacProxySelector("function FindProxyForURL(u, h) { return 'DIRECT'; }", missing);
    ADD_FAILURE() << "started a helper that is not there";
  } catch (const std::runtime_error& failed) {
    const std::string message = failed.what();
    EXPECT_NE(message.find("/nonexistent/httpproxy-pac-helper"), std::string::npos) << message;
    EXPECT_NE(message.find("libhttpproxy-pac1"), std::string::npos) << message;
  }
  EXPECT_THROW((void)pacProxySelector(std::string(5u << 20, ' '), testOptions()),
               std::invalid_argument);
}

// Each hostile script fails closed within the time-out and a slack, and the next URL is answered.
TEST_F(PacTest, HostileScriptsFailClosedAndTheNextURLIsAnswered) {
  PacOptions options = testOptions();
  options.timeout = 500ms;
  options.maxLookups = 100;
  options.memoryLimit = 64u << 20;
  const struct {
    const char* name;
    const char* body;
  } cases[] = {
      {"an endless loop", "while (true) {}"},
      {"endless recursion", "function f() { return f() + 1; } return f();"},
      {"a memory bomb", "var a = []; while (true) a.push(new Array(100000).join('x') + a.length);"},
      {"a 10 MB answer", "var s = 'PROXY a:1;'; while (s.length < 10000000) s += s; return s;"},
      {"thousands of look-ups",
       "for (var i = 0; i < 5000; i++) dnsResolve('n' + i + '.example');"
       " return 'PROXY a:1';"},
      {"a throw", "throw new Error('no');"},
      {"no string", "return 42;"},
      {"undefined", "return;"},
  };
  for (const auto& c : cases) {
    const auto selector =
        pacProxySelector(std::string("function FindProxyForURL(url, host) {\n"
                                     "  if (host == 'fine.example') return 'PROXY fine:1';\n  ") +
                             c.body + "\n}\n",
                         options);
    const auto started = std::chrono::steady_clock::now();
    const PacEvaluation evaluation = selector->evaluate("http://hostile.example/");
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(evaluation.failed) << c.name;
    EXPECT_TRUE(evaluation.answer.empty()) << c.name;
    EXPECT_LT(took, options.timeout + 1500ms) << c.name;
    EXPECT_EQ(entriesOf(selector->select("http://fine.example/")),
              std::vector<Proxy>{Proxy("fine", 1)})
        << c.name << ": " << evaluation.failure;
  }
}

TEST_F(PacTest, AlertIsDefinedAndItsTextsAreKeptEscapedAndBounded) {
  const auto selector = pacProxySelector(
      "alert('loading');\n"
      "function FindProxyForURL(url, host) {\n"
      "  alert('for ' + host + '\\x1b[2J\\nPROXY forged:1');\n"
      "  if (host == 'many') for (var i = 0; i < 100; i++) alert(i);\n"
      "  if (host == 'long') alert(new Array(5000).join('x'));\n"
      "  alert({toString: function () { return 'an object'; }});\n"
      "  return 'PROXY p:1';\n"
      "}\n",
      testOptions());
  std::vector<std::string> alerts;
  const PacEvaluation evaluation = evaluateWithAlerts(*selector, "http://a/", alerts);
  EXPECT_FALSE(evaluation.failed) << evaluation.failure;
  EXPECT_EQ(alerts, (std::vector<std::string>{"for a\\x1b[2J\\nPROXY forged:1", "an object"}));
  alerts.clear();
  (void)evaluateWithAlerts(*selector, "http://many/", alerts);
  EXPECT_EQ(alerts.size(), 16u);
  alerts.clear();
  (void)evaluateWithAlerts(*selector, "http://long/", alerts);
  ASSERT_EQ(alerts.size(), 3u);
  EXPECT_EQ(alerts[1], std::string(512, 'x'));
  // evaluate() alone answers alike and keeps them nowhere.
  EXPECT_EQ(entriesOf(selector->select("http://a/")), std::vector<Proxy>{Proxy("p", 1)});
}

// Whatever a script throws, returns, alerts or looks up, and whatever the resolver answers, every
// text of the evaluation is one line without a control byte.
TEST_F(PacTest, EveryTextOfAnEvaluationIsEscapedOnRandomHostileScripts) {
  PacOptions options = testOptions();
  options.resolver = [](const std::string& name) -> std::vector<std::string> {
    return {"10.0.0.1\x1b[2J", name + "\n"};
  };
  std::uint32_t seed = 3;
  const auto next = [&seed](std::size_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::size_t>(seed >> 8) % n;
  };
  const char* const bytes[] = {"\\x1b",  "\\n",       "\\r",     "\\t",       "\\x00",
                               "\\x7f",  "\\u009b",   "\\u202e", "PROXY a:1", ";",
                               "DIRECT", "SOCKS s:1", "x"};
  const char* const shapes[] = {
      "throw T;",
      "throw new Error(T);",
      "return {toString: function () { return T; }};",
      "return T;",
      "alert(T); return 'PROXY p:1; ' + T;",
      "dnsResolve(T); return 'PROXY ' + T + ':1';",
      "return 'SOCKS ' + T + '; DIRECT';",
  };
  for (int i = 0; i < 60; ++i) {
    std::string text = "'";
    for (std::size_t n = 1 + next(8); n > 0; --n) text += bytes[next(std::size(bytes))];
    text += "'";
    std::string body = shapes[next(std::size(shapes))];
    body.replace(body.find('T'), 1, text);
    const std::string script =
        "function FindProxyForURL(url, host) { var T = " + text + "; " + body + " }";
    const auto selector = pacProxySelector(script, options);
    std::vector<std::string> alerts;
    const PacEvaluation evaluation = evaluateWithAlerts(*selector, "http://h/\x1bx", alerts);
    std::vector<std::string> texts = {evaluation.failure, evaluation.url, evaluation.host,
                                      evaluation.returned};
    for (const PacEntry& entry : evaluation.entries) {
      texts.push_back(entry.text);
      texts.push_back(entry.why);
    }
    for (const PacLookUp& lookUp : evaluation.lookUps) {
      texts.push_back(lookUp.name);
      texts.push_back(lookUp.addresses);
    }
    texts.insert(texts.end(), alerts.begin(), alerts.end());
    for (const std::string& shown : texts) {
      for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte >= 0x20 && byte != 0x7f) << script << ": " << shown;
      }
    }
  }
}

TEST_F(PacTest, FindProxyForURLExIsPreferred) {
  const auto selector = pacProxySelector(
      "function FindProxyForURL(u, h) { return 'PROXY old:1'; }\n"
      "function FindProxyForURLEx(u, h) { return 'PROXY new:2'; }\n",
      testOptions());
  EXPECT_EQ(entriesOf(selector->select("http://a/")), std::vector<Proxy>{Proxy("new", 2)});
}

// The helpers that this process started, by their parent's id.
std::vector<pid_t> helperChildren() { return pacHelperChildren(true); }

TEST_F(PacTest, AKilledHelperIsReplacedAndNoneOutlivesItsSelector) {
  auto selector =
      pacProxySelector("function FindProxyForURL(u, h) { return 'PROXY p:1'; }", testOptions());
  std::vector<pid_t> helpers = helperChildren();
  ASSERT_EQ(helpers.size(), 1u);
  kill(helpers[0], SIGKILL);
  waitpid(helpers[0], nullptr, 0);
  // The first call after may find it gone; from then on it is answered again.
  (void)selector->select("http://a/");
  EXPECT_EQ(entriesOf(selector->select("http://a/")), std::vector<Proxy>{Proxy("p", 1)});
  EXPECT_EQ(helperChildren().size(), 1u);
  selector.reset();
  EXPECT_TRUE(helperChildren().empty());
}

TEST_F(PacTest, SixteenThreadsTakeTurns) {
  const auto selector = pacProxySelector(
      "function FindProxyForURL(u, host) { return 'PROXY ' + host + ':1'; }", testOptions());
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        const std::string host = "h" + std::to_string(t) + "-" + std::to_string(i);
        if (entriesOf(selector->select("http://" + host + "/")) !=
            std::vector<Proxy>{Proxy(host, 1)}) {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(PacTest, AForkedChildUsesAHelperOfItsOwn) {
  const auto selector = pacProxySelector(
      "function FindProxyForURL(u, host) { return 'PROXY ' + host + ':1'; }", testOptions());
  ASSERT_EQ(entriesOf(selector->select("http://before/")), std::vector<Proxy>{Proxy("before", 1)});
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool answered =
        entriesOf(selector->select("http://child/")) == std::vector<Proxy>{Proxy("child", 1)};
    _exit(answered ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(entriesOf(selector->select("http://after/")), std::vector<Proxy>{Proxy("after", 1)});
}

TEST_F(PacTest, TheSandboxRefusesFilesAndSockets) {
  FILE* report = popen(HTTPPROXY_PAC_HELPER " --check-sandbox", "r");
  ASSERT_NE(report, nullptr);
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, report) != nullptr) text += buffer;
  EXPECT_EQ(pclose(report), 0);
  const std::string refused =
      "open EPERM\nsocket EPERM\nexecutable mmap EPERM\nexecutable mprotect EPERM\n";
  EXPECT_EQ(text.substr(0, refused.size()), refused);
  // Whether the helper has a network namespace of its own depends on the kernel and the caller
  // (PacLife.TheHelperHoldsNoCapabilityAndNoNetwork holds the report to the helper's).
  const std::string network = text.substr(std::min(refused.size(), text.size()));
  EXPECT_EQ(network.rfind("network namespace ", 0), 0u) << network;
}

TEST_F(PacTest, TheInstalledHelperIsFoundBesideTheLibrary) {
  PacOptions options = testOptions();
  options.helperPath.clear();
  const auto selector =
      pacProxySelector("function FindProxyForURL(u, h) { return 'DIRECT'; }", options);
  EXPECT_EQ(entriesOf(selector->select("http://a/")), std::vector<Proxy>{Proxy::NO_PROXY});
}

}  // namespace
}  // namespace foundation::httpproxy
