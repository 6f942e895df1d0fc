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
      {"dateRange(1, 'MAR', 2027, 'GMT')", "false"},  // five values are no form
      {"dateRange('MAR', 1)", "false"},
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
      {"HTTPS secure:443; SOCKS s:1080; SOCKS4 s:1; SOCKS5 s:1; PROXY p:1", {Proxy("p", 1)}, 4},
      {"PROXY p:70000; PROXY p:; PROXY :80; PROXY p:8x; PROXY a b; DIRECT x; GOPHER g:1", {}, 7},
      {"PROXY 2001:db8::1:3128", {}, 1},  // an IPv6 host comes in brackets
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
  }
  const pac::ReadAnswer socks = pac::readAnswer("SOCKS5 s:1080");
  ASSERT_EQ(socks.entries.size(), 1u);
  EXPECT_EQ(socks.entries[0].why, "SOCKS5 cannot be spoken here");
}

TEST_F(PacTest, AnAnswerWithNothingUsableFailsClosed) {
  for (const char* returned : {"", "SOCKS5 s:1080", "HTTPS p:443", "garbage"}) {
    const auto selector = pacProxySelector(
        std::string("function FindProxyForURL(u, h) { return '") + returned + "'; }",
        testOptions());
    const PacEvaluation evaluation = selector->evaluate("http://example.com/");
    EXPECT_TRUE(evaluation.failed) << returned;
    EXPECT_TRUE(evaluation.answer.empty()) << returned;
    EXPECT_TRUE(selector->select("http://example.com/").empty()) << returned;
  }
  PacOptions direct = testOptions();
  direct.directOnFailure = true;
  const auto selector =
      pacProxySelector("function FindProxyForURL(u, h) { return 'SOCKS s:1'; }", direct);
  EXPECT_EQ(entriesOf(selector->select("http://example.com/")),
            std::vector<Proxy>{Proxy::NO_PROXY});
}

TEST_F(PacTest, TheScriptSeesNoCredentialsPathOrTokenOfASecureURL) {
  const struct {
    const char* url;
    const char* seen;
    const char* host;
  } cases[] = {
      {"http://alice:secret@www.example.com:8080/a/b?q=1#frag",
       "http://www.example.com:8080/a/b?q=1", "www.example.com"},
      {"https://alice:secret@bank.example/account?token=SECRET", "https://bank.example/",
       "bank.example"},
      {"https://bank.example:8443/x", "https://bank.example:8443/", "bank.example"},
      {"wss://chat.example/room?key=SECRET", "wss://chat.example/", "chat.example"},
      {"http://[2001:db8::1]:81/x", "http://[2001:db8::1]:81/x", "2001:db8::1"},
      {"HTTP://WWW.Example.COM/Path", "http://www.example.com/Path", "www.example.com"},
      {"ftp://files.example", "ftp://files.example/", "files.example"},
  };
  for (const auto& c : cases) {
    const pac::ScriptView view = pac::scriptView(c.url);
    EXPECT_EQ(view.url, c.seen) << c.url;
    EXPECT_EQ(view.host, c.host) << c.url;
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
  EXPECT_EQ(entriesOf(selector->select("http://bank.example/a?token=1")),
            std::vector<Proxy>{Proxy("leak", 1)});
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
  PacOptions missing = testOptions();
  missing.helperPath = "/nonexistent/httpproxy-pac-helper";
  EXPECT_THROW(
      (void)pacProxySelector("function FindProxyForURL(u, h) { return 'DIRECT'; }", missing),
      std::runtime_error);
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
  const auto missing = pacProxySelector("var x = 1;", options);
  const PacEvaluation none = missing->evaluate("http://a/");
  EXPECT_TRUE(none.failed);
  EXPECT_NE(none.failure.find("FindProxyForURL"), std::string::npos) << none.failure;
}

TEST_F(PacTest, FindProxyForURLExIsPreferred) {
  const auto selector = pacProxySelector(
      "function FindProxyForURL(u, h) { return 'PROXY old:1'; }\n"
      "function FindProxyForURLEx(u, h) { return 'PROXY new:2'; }\n",
      testOptions());
  EXPECT_EQ(entriesOf(selector->select("http://a/")), std::vector<Proxy>{Proxy("new", 2)});
}

// The helpers that this process started, by their parent's id.
std::vector<pid_t> helperChildren() {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || line.find("httpproxy-pac") == std::string::npos) continue;
    int parent = 0;
    char state = 0;
    std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent);
    if (parent == getpid()) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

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
