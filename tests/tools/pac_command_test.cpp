// The command's PAC mode: what reaches the terminal, its status and standard error, --check over
// the user's URLs, and the options it refuses.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_runner.h"

namespace {

using httpproxy_test::Result;
using httpproxy_test::run;
using httpproxy_test::ScriptFile;

// Whether this command has a PAC selector at all.
bool hasPac(const Result& result) {
  return !(result.status == 2 && result.err.find("built without the PAC") != std::string::npos);
}

// A line of the command's output shows nothing raw: no control byte but the tabs that separate
// its fields, no C1 control (0xC2 0x80-0x9F) and no bidirectional override (0xE2 0x80 0xAA-0xAE).
bool isVisible(const std::string& line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7f) return false;
    const auto after = [&](std::size_t k) {
      return i + k < line.size() ? static_cast<unsigned char>(line[i + k]) : 0;
    };
    if (byte == 0xc2 && after(1) >= 0x80 && after(1) <= 0x9f) return false;
    if (byte == 0xe2 && after(1) == 0x80 && after(2) >= 0xaa && after(2) <= 0xae) return false;
  }
  return true;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Random hostile texts, thrown, returned, alerted, looked up and written into entries: every line
// of every output is visible, the URL's password is printed nowhere, and an entry's nowhere.
TEST(PacCommandTest, NothingTheScriptWritesReachesTheTerminalRaw) {
  const char* const pieces[] = {
      "\\x1b[2J", "\\n",    "\\r", "\\x07", "\\u009b", "\\u202e", "\\x7f", "PROXY a:1",
      ";",        "DIRECT", "\\t", "x",     "\\u0085", "\\ud800", "\"",    "user:hunter2@p:80"};
  const char* const shapes[] = {"throw T;",
                                "throw new Error(T);",
                                "return {toString: function () { return T; }};",
                                "return T;",
                                "alert(T); return 'PROXY p:1; ' + T;",
                                "dnsResolve(T); return 'PROXY ' + T + ':1';",
                                "return 'PROXY ' + T + '; DIRECT';"};
  std::uint32_t seed = 5;
  const auto next = [&seed](std::size_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::size_t>(seed >> 8) % n;
  };
  for (int i = 0; i < 12; ++i) {
    std::string text = "'";
    for (std::size_t n = 1 + next(8); n > 0; --n) text += pieces[next(std::size(pieces))];
    text += "'";
    std::string body = shapes[next(std::size(shapes))];
    body.replace(body.find('T'), 1, text);
    const ScriptFile script("function FindProxyForURL(url, host) { var T = " + text + "; " + body +
                            " }");
    for (const std::vector<std::string>& mode :
         {std::vector<std::string>{"--explain"}, {"--explain", "--json"}, {"--check"}}) {
      std::vector<std::string> arguments = mode;
      arguments.insert(arguments.end(), {"--pac", script.path, "--pac-no-dns",
                                         "http://alice:urlsecret@h.example/", "http://h/\x1b[2J"});
      const Result result = run(arguments, {});
      if (!hasPac(result)) GTEST_SKIP() << "this httpproxy has no PAC selector";
      for (const std::string* output : {&result.out, &result.err}) {
        for (const std::string& line : linesOf(*output)) {
          EXPECT_TRUE(isVisible(line)) << body << " " << mode[0] << ": " << line;
          const bool entry = line.find("entry \"") != std::string::npos ||
                             line.find("returned: ") != std::string::npos ||
                             line.rfind("pac-entry-unused", 0) == 0;
          EXPECT_FALSE(entry && line.find("hunter2") != std::string::npos) << body << ": " << line;
        }
        EXPECT_EQ(output->find("urlsecret"), std::string::npos) << body << "\n" << *output;
      }
    }
  }
}

TEST(PacCommandTest, NoPasswordOfAnyFormReachesTheScriptOrTheOutput) {
  const ScriptFile script(
      "function FindProxyForURL(url, host) {\n"
      "  return url.indexOf('hunter2') >= 0 || host.indexOf('hunter2') >= 0 ? 'PROXY leak:1'\n"
      "                                                                      : 'PROXY p:1';\n"
      "}\n");
  for (const char* url :
       {"alice:hunter2@host:8080", "http:alice:hunter2@host/", "http:/alice:hunter2@host/",
        "http:///alice:hunter2@host/", "http:\\\\alice:hunter2@host\\",
        " http://alice:hunter2@host/", "http://alice:hunter2@host/ ", "http://alice:hunt?er2@host/",
        "http://alice:hunt#er2@host/", "http://alice:hunt/er2@host/",
        "http://alice:12/hunter2@host/", "https://alice:hunter2@host/x"}) {
    const Result result = run({"--pac", script.path, "--explain", url}, {});
    if (!hasPac(result)) GTEST_SKIP() << "this httpproxy has no PAC selector";
    EXPECT_EQ(result.out.find("leak"), std::string::npos) << url << "\n" << result.out;
    EXPECT_EQ(result.out.find("hunter2"), std::string::npos) << url << "\n" << result.out;
    EXPECT_EQ(result.err.find("hunter2"), std::string::npos) << url << "\n" << result.err;
  }
}

// Every answer is printed; each distinct failure is one line on standard error; any failure is
// status 1.
TEST(PacCommandTest, FailuresAreOneLineEachOnStandardErrorAndStatusOne) {
  const ScriptFile script(
      "function FindProxyForURL(url, host) {\n"
      "  if (host == 'fine') return 'PROXY p:1';\n"
      "  if (host == 'socks') return 'SOCKS5 s:1080; DIRECT';\n"
      "  throw 'no\\nanswer for ' + (host == 'b' ? 'a' : host);\n"
      "}\n");
  const struct {
    std::vector<std::string> urls;
    const char* out;
    std::size_t errorLines;
    int status;
  } cases[] = {
      {{"http://fine/"}, "http://fine/\tPROXY p:1\n", 0, 0},
      {{"http://a/", "http://fine/", "http://b/"},
       "http://a/\tNONE\nhttp://fine/\tPROXY p:1\nhttp://b/\tNONE\n",
       1,
       1},
      {{"http://a/", "http://socks/", "http://c/"},
       "http://a/\tNONE\nhttp://socks/\tNONE\nhttp://c/\tNONE\n",
       3,
       1},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"--pac", script.path};
    arguments.insert(arguments.end(), c.urls.begin(), c.urls.end());
    const Result result = run(arguments, {});
    if (!hasPac(result)) GTEST_SKIP() << "this httpproxy has no PAC selector";
    EXPECT_EQ(result.status, c.status) << c.out;
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(static_cast<std::size_t>(std::count(result.err.begin(), result.err.end(), '\n')),
              c.errorLines)
        << result.err;
    for (const std::string& line : linesOf(result.err)) {
      EXPECT_EQ(line.rfind("httpproxy: the script failed for http://", 0), 0u) << line;
    }
  }
  const Result socks = run({"--pac", script.path, "http://socks/"}, {});
  EXPECT_NE(socks.err.find("\"SOCKS5 s:1080\""), std::string::npos) << socks.err;
  EXPECT_NE(run({"--pac", script.path, "http://a/"}, {}).err.find("no\\nanswer"),
            std::string::npos);
}

TEST(PacCommandTest, CheckEvaluatesTheUsersURLsToo) {
  const ScriptFile script(
      "function FindProxyForURL(url, host) {\n"
      "  if (isPlainHostName(host)) return 'DIRECT';\n"
      "  if (host == 'rare.example') return 'HTTPS secure:443; DIRECT';\n"
      "  if (isInNet(dnsResolve(host), '10.0.0.0', '255.0.0.0')) return 'DIRECT';\n"
      "  return 'PROXY p:3128';\n"
      "}\n");
  const Result sampled = run({"--check", "--pac", script.path, "--pac-no-dns"}, {});
  if (!hasPac(sampled)) GTEST_SKIP() << "this httpproxy has no PAC selector";
  EXPECT_EQ(sampled.out.find("HTTPS secure:443"), std::string::npos) << sampled.out;
  // The request's own host is looked up, though not for every URL of the sample.
  EXPECT_NE(sampled.out.find("pac-lookup-every-url\t"), std::string::npos) << sampled.out;
  const Result checked =
      run({"--check", "--pac", script.path, "--pac-no-dns", "http://rare.example/x"}, {});
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.out.find("pac-entry-unused\tHTTPS secure:443\t"), std::string::npos)
      << checked.out;

  const ScriptFile failing("function FindProxyForURL(url, host) { throw 'no'; }");
  const Result allFailed = run({"--check", "--pac", failing.path, "http://a.example/"}, {});
  EXPECT_NE(allFailed.out.find("pac-failed\thttp://a.example/\t"), std::string::npos)
      << allFailed.out;
  EXPECT_EQ(allFailed.out.find("pac-same-answer"), std::string::npos) << allFailed.out;
  const ScriptFile same("function FindProxyForURL(url, host) { return 'PROXY p:1'; }");
  EXPECT_NE(run({"--check", "--pac", same.path}, {}).out.find("pac-same-answer"),
            std::string::npos);
}

TEST(PacCommandTest, ItsOptionsAreRefusedWhereTheyCannotHold) {
  const ScriptFile script("function FindProxyForURL(url, host) { return 'PROXY p:1'; }");
  const struct {
    std::vector<std::string> arguments;
    int status;
    const char* message;  // a piece of standard error
  } cases[] = {
      {{"--pac-now", "2027-03-01T09:00:00", "http://a/"}, 2, "need --pac"},
      {{"--pac-my-ip", "10.0.0.1", "http://a/"}, 2, "need --pac"},
      {{"--pac-no-dns", "http://a/"}, 2, "need --pac"},
      {{"--pac-timeout", "100", "http://a/"}, 2, "need --pac"},
      {{"--pac", script.path, "--pac-now", "2027-02-31T09:00:00", "http://a/"}, 2, "is no date"},
      {{"--pac", script.path, "--pac-now", "2027-02-29T09:00:00", "http://a/"}, 2, "is no date"},
      {{"--pac", script.path, "--pac-now", "2027-04-31T09:00:00Z", "http://a/"}, 2, "is no date"},
      {{"--pac", script.path, "--pac-now", "2028-02-29T09:00:00", "http://a/"}, 0, ""},
      {{"--pac", script.path, "--pac-now", "2027-12-31T23:59:59Z", "http://a/"}, 0, ""},
      {{"--pac", script.path, "--pac-my-ip", "nonsense", "http://a/"}, 2, "an IPv4 or IPv6"},
      {{"--pac", script.path, "--pac-my-ip", "10.0.0.256", "http://a/"}, 2, "an IPv4 or IPv6"},
      {{"--pac", script.path, "--pac-my-ip", "10.0.0.1;10.0.0.2", "http://a/"}, 2, "an IPv4"},
      {{"--pac", script.path, "--pac-my-ip", "10.0.0.1", "http://a/"}, 0, ""},
      {{"--pac", script.path, "--pac-my-ip", "fd00::1", "http://a/"}, 0, ""},
  };
  for (const auto& c : cases) {
    const Result result = run(c.arguments, {});
    if (!hasPac(result)) GTEST_SKIP() << "this httpproxy has no PAC selector";
    EXPECT_EQ(result.status, c.status) << c.arguments[1] << " " << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

// Without its helper, the command says in one line where it looked and which package has it.
TEST(PacCommandTest, AMissingHelperIsNamedWithItsPackage) {
  const ScriptFile script("function FindProxyForURL(url, host) { return 'PROXY p:1'; }");
  char directory[] = "/tmp/httpproxy-alone-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  const std::string copy = std::string(directory) + "/httpproxy";
  const std::string command = std::getenv("HTTPPROXY_COMMAND");
  ASSERT_EQ(std::system(("cp '" + command + "' '" + copy + "'").c_str()), 0);
  const std::string saved = command;
  setenv("HTTPPROXY_COMMAND", copy.c_str(), 1);
  const Result result = run({"--pac", script.path, "http://a/"}, {});
  setenv("HTTPPROXY_COMMAND", saved.c_str(), 1);
  std::remove(copy.c_str());
  rmdir(directory);
  if (!hasPac(result)) GTEST_SKIP() << "this httpproxy has no PAC selector";
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_NE(result.err.find(" /tmp/"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("/httpproxy/httpproxy-pac-helper"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("libhttpproxy-pac1"), std::string::npos) << result.err;
}

}  // namespace
