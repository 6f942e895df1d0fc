// Runs the built httpproxy command with a prepared environment and checks what it prints.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "command_runner.h"

namespace {

using httpproxy_test::Result;
using httpproxy_test::run;
using httpproxy_test::spawn;

// Every byte but unreserved ones as %XX, the way a careful user writes user information.
std::string percentEncoded(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0xf];
    }
  }
  return encoded;
}

const std::vector<std::string> kEnvironment = {
    "http_proxy=http://user1:s3cr3t@proxy1:3128",
    "HTTPS_PROXY=proxy2:8443",
    "ftp_proxy=proxy3",  // no port: unusable
    "no_proxy=localhost, .intra.example",
};

TEST(HttpproxyCommandTest, OneLinePerUrlInProxyAutoConfigSyntax) {
  const Result result = run({"http://example.com/", "https://example.com/", "ftp://example.com/",
                             "http://web.intra.example/", "HTTP://example.com/", "http://h:abc/"},
                            kEnvironment);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            "http://example.com/\tPROXY proxy1:3128; DIRECT\n"
            "https://example.com/\tPROXY proxy2:8443; DIRECT\n"
            "ftp://example.com/\tDIRECT\n"
            "http://web.intra.example/\tDIRECT\n"
            "HTTP://example.com/\tDIRECT\n"
            "http://h:abc/\tDIRECT\n");
}

TEST(HttpproxyCommandTest, ProxyOptionsComeFirstThenOverrideThenEnvironment) {
  const std::vector<std::string> environment = {"http_proxy=proxy1:3128", "QX_PROXY_HOST=ov",
                                                "QX_PROXY_PORT=81"};
  EXPECT_EQ(run({"--proxy", "a:1", "-p", "http://b", "http://x/"}, environment).out,
            "http://x/\tPROXY a:1; PROXY b:80; PROXY ov:81; PROXY proxy1:3128; DIRECT\n");
  EXPECT_EQ(run({"--no-override", "http://x/"}, environment).out,
            "http://x/\tPROXY proxy1:3128; DIRECT\n");
  EXPECT_EQ(run({"--no-env", "http://x/"}, environment).out, "http://x/\tPROXY ov:81\n");
  // Nothing proposed reads differently from a direct connection.
  EXPECT_EQ(run({"--no-env", "--no-override", "http://x/"}, environment).out, "http://x/\tNONE\n");
}

TEST(HttpproxyCommandTest, UnderCgiHttpProxyIsIgnored) {
  EXPECT_EQ(run({"http://x/"}, {"REQUEST_METHOD=GET", "HTTP_PROXY=attacker:666"}).out,
            "http://x/\tDIRECT\n");
  EXPECT_EQ(run({"http://x/"}, {"HTTP_PROXY=proxy1:1"}).out, "http://x/\tPROXY proxy1:1; DIRECT\n");
}

TEST(HttpproxyCommandTest, ReadsUrlsFromStandardInputWithoutArguments) {
  const Result result =
      run({}, {"https_proxy=proxy2:8443"}, "https://a/\r\n\nhttp://b/\nhttps://c/");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "https://a/\tPROXY proxy2:8443; DIRECT\nhttp://b/\tDIRECT\n"
            "https://c/\tPROXY proxy2:8443; DIRECT\n");
}

// Input is read in blocks: lines cross from one block to the next, and a line longer than a
// block (here four times longer) must arrive whole, up to a last one without a line end.
TEST(HttpproxyCommandTest, ReadsLinesOfAnyLengthAcrossBlocks) {
  std::string input;
  std::string expected;
  const std::string longUrl = "https://long.example/" + std::string(256 * 1024, 'a');
  for (int i = 0; i < 6000; ++i) {
    const std::string url = i == 3000 ? longUrl : "http://h" + std::to_string(i) + "/";
    input += url + (i % 7 == 0 ? "\r\n" : "\n");
    expected += url + (i == 3000 ? "\tPROXY proxy2:8443; DIRECT\n" : "\tDIRECT\n");
  }
  input += "https://last/";
  expected += "https://last/\tPROXY proxy2:8443; DIRECT\n";
  const Result result = run({}, {"https_proxy=proxy2:8443"}, input);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(result.out == expected)
      << "output of " << result.out.size() << " bytes, expected " << expected.size();
}

TEST(HttpproxyCommandTest, JsonIsOneValidDocument) {
  const std::string badUtf8 = "http://\xff\xfe/\"\\\t";
  const Result result = run({"--json", "http://example.com/", badUtf8}, kEnvironment);
  ASSERT_EQ(result.status, 0) << result.err;
  const nlohmann::json document = nlohmann::json::parse(result.out);
  ASSERT_TRUE(document.is_array());
  ASSERT_EQ(document.size(), 2u);
  EXPECT_EQ(document[0]["url"], "http://example.com/");
  EXPECT_EQ(document[0]["proxies"],
            nlohmann::json::parse(R"([{"type": "proxy", "host": "proxy1", "port": 3128,
                                       "credentials": true}, {"type": "direct"}])"));
  EXPECT_FALSE(document[0].contains("explanation"));
  EXPECT_EQ(document[1]["url"], "http://\xEF\xBF\xBD\xEF\xBF\xBD/\"\\\t");

  const nlohmann::json explained = nlohmann::json::parse(
      run({"--json", "--explain", "http://x/", "ftp://y/"}, kEnvironment).out);
  ASSERT_TRUE(explained["lookups"].is_array());
  EXPECT_EQ(explained["lookups"].back(),
            "bypass list: no_proxy=\"localhost, .intra.example\" gives [\"localhost\", "
            "\".intra.example\"]");
  ASSERT_EQ(explained["answers"].size(), 2u);
  EXPECT_EQ(explained["answers"][0]["explanation"].back(),
            "system: gives PROXY proxy1:3128 (with credentials), then DIRECT");
  const nlohmann::json nothing = nlohmann::json::parse(run({"--json", "--explain"}, {}, "").out);
  EXPECT_FALSE(nothing["lookups"].empty());
  EXPECT_EQ(nothing["answers"], nlohmann::json::array());

  const nlohmann::json empty = nlohmann::json::parse(run({"--json"}, {}, "").out);
  EXPECT_EQ(empty, nlohmann::json::array());
  const nlohmann::json none =
      nlohmann::json::parse(run({"--json", "--no-env", "--no-override", "x"}).out);
  EXPECT_EQ(none[0]["proxies"], nlohmann::json::array());
}

TEST(HttpproxyCommandTest, ExplainsHowEachAnswerCameAbout) {
  std::vector<std::string> environment = kEnvironment;
  environment.push_back("QX_PROXY_HOST=ov");
  environment.push_back("QX_PROXY_PORT=-1");
  environment.push_back("QX_PROXY_PASSWORD=s3cr3t");
  const Result result = run({"--explain", "http://example.com/", "https://web.intra.example/",
                             "ftp://example.com/", "ws://example.com/", "http://h:abc/"},
                            environment);
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string& out = result.out;
  for (const char* expected : {
           "http://example.com/\tPROXY proxy1:3128; DIRECT\n",
           "  override: QX_PROXY_HOST=\"ov\", QX_PROXY_PORT=\"-1\", QX_PROXY_USERNAME=\"\", "
           "QX_PROXY_PASSWORD=\"***\"\n",
           "  override: nothing, QX_PROXY_PORT is not a port number from 0 to 65535\n",
           "  url: scheme \"http\", host \"example.com\"\n",
           "  bypass list: no_proxy=\"localhost, .intra.example\" gives [\"localhost\", "
           "\".intra.example\"]\n",
           "  http proxy: http_proxy=\"http://user1:***@proxy1:3128\"\n",
           "  system: gives PROXY proxy1:3128 (with credentials), then DIRECT\n",
           "  bypass: \".intra.example\" matches the host, so the system answer is DIRECT alone\n",
           "  ftp proxy: ftp_proxy=\"proxy3\"\n",
           "  system: value ignored, its port is missing",
           "  system: no proxy variable for scheme \"ws\"",
           "  url: its port is not a number, so the system answer is DIRECT alone\n",
       }) {
    EXPECT_NE(out.find(expected), std::string::npos) << "missing: " << expected << "\nin:\n" << out;
  }
  EXPECT_EQ(run({"--explain", "--no-env", "--no-override", "--proxy", "p:1", "u", "v"}).out,
            "read when the command started (QX_PROXY_* is one proxy for this program alone, tried "
            "before http_proxy):\n  --proxy: gives PROXY p:1\n"
            "  override: left out (--no-override)\n  system: left out (--no-env)\n"
            "u\tPROXY p:1\nv\tPROXY p:1\n");
  const Result cgi = run({"-e", "http://x/"}, {"REQUEST_METHOD=GET", "HTTP_PROXY=attacker:666"});
  EXPECT_NE(cgi.out.find("HTTP_PROXY not read, because REQUEST_METHOD is set"), std::string::npos)
      << cgi.out;
  EXPECT_EQ(cgi.out.find("attacker"), std::string::npos) << cgi.out;
}

TEST(HttpproxyCommandTest, NeverPrintsAPassword) {
  std::vector<std::string> environment = kEnvironment;
  environment.push_back("https_proxy=https://u:s3cr3t@p:1");
  environment.push_back("QX_PROXY_HOST=ov");
  environment.push_back("QX_PROXY_PORT=1");
  environment.push_back("QX_PROXY_USERNAME=u");
  environment.push_back("QX_PROXY_PASSWORD=s3cr3t");
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"http://x/", "https://x/"},
                                             {"--json", "--explain", "http://x/", "https://x/"},
                                             {"--explain", "http://x/", "https://x/"},
                                             {"--proxy", "u:s3cr3t@p", "http://x/"},
                                             {"--proxy", "u:s3cr3t@p:abc", "http://x/"}}) {
    const Result result = run(arguments, environment);
    EXPECT_EQ(result.out.find("s3cr3t"), std::string::npos) << result.out;
    EXPECT_EQ(result.err.find("s3cr3t"), std::string::npos) << result.err;
  }
}

TEST(HttpproxyCommandTest, RefusedProxySpecificationStopsBeforeAnyUrl) {
  const std::pair<const char*, const char*> cases[] = {
      {"ftp://p:1", "httpproxy: --proxy: Unsupported proxy scheme ftp"},
      {"u:pw@p", "httpproxy: --proxy: Invalid proxy specification u:***@p"},
      {"p:70000", "httpproxy: --proxy: p:70000 is refused: its port is past 65535"},
      {"p:abc", "httpproxy: --proxy: p:abc is refused: its port is not a decimal number, or text"},
      {"p:80 junk", "httpproxy: --proxy: p:80 junk is refused: its port is not a decimal number"},
      {"p:+80", "httpproxy: --proxy: p:+80 is refused: its port is not a decimal number"},
      {"http://u:pw@:99999",
       "httpproxy: --proxy: http://u:***@:99999 is refused: it has no host, and its port is past "
       "65535"},
  };
  for (const auto& [specification, message] : cases) {
    const Result result = run({"--proxy", "p:1", "--proxy", specification, "http://x/"});
    EXPECT_EQ(result.status, 2) << specification;
    EXPECT_EQ(result.out, "") << specification;
    EXPECT_EQ(result.err.rfind(message, 0), 0u) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
  }
}

TEST(HttpproxyCommandTest, WarnsOfAUrlNoClientCouldFetchAndAnswersIt) {
  const std::vector<std::string> environment = {"http_proxy=http://p.example:3128"};
  const Result result =
      run({"--no-override", "example.com", "http://u:pw@h:99999/", "http://h/"}, environment);
  // The library's answers, as without the warnings.
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "example.com\tDIRECT\n"
            "http://***@h:99999/\tPROXY p.example:3128; DIRECT\n"
            "http://h/\tPROXY p.example:3128; DIRECT\n");
  EXPECT_EQ(result.err,
            "httpproxy: warning: example.com: no client could fetch this URL: it has no scheme\n"
            "httpproxy: warning: http://***@h:99999/: no client could fetch this URL: its port is "
            "past 65535\n");
  // From standard input too, with the host's control byte shown, not written.
  const Result lines = run({"--no-override"}, environment, "http://a\x1b[2Jb/\n");
  EXPECT_EQ(lines.status, 0);
  EXPECT_EQ(lines.err,
            "httpproxy: warning: http://a\\x1b[2Jb/: no client could fetch this URL: its host "
            "holds a blank or a control byte\n");
}

TEST(HttpproxyCommandTest, UsageErrorsHelpAndVersion) {
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--bogus", "http://x/"}, {"-x"}, {"--proxy"}, {"--json=yes"}}) {
    const Result result = run(arguments);
    EXPECT_EQ(result.status, 2) << arguments[0];
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("httpproxy: ", 0), 0u) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
  }
  EXPECT_NE(run({"--json=yes"}).err.find("'--json'"), std::string::npos);
  // The culprit is named wherever it stands: in a cluster, or after another option.
  const std::pair<std::vector<std::string>, const char*> named[] = {
      {{"-jx"}, "invalid option '-x'"},
      {{"--json", "-xfoo"}, "invalid option '-x'"},
      {{"-e", "--bogus=secret"}, "invalid option '--bogus'"},
      {{"--json", "-p"}, "option '-p' needs an argument"},
      {{"-jp"}, "option '-p' needs an argument"},
      {{"-e", "--proxy"}, "option '--proxy' needs an argument"},
  };
  for (const auto& [arguments, message] : named) {
    EXPECT_NE(run(arguments).err.find(message), std::string::npos) << message;
  }
  const Result help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: httpproxy [OPTION]... [URL]...\n", 0), 0u);
  const Result version = run({"-V"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "httpproxy 1.3.0\n");
}

// The pieces of `secret` that must never be printed: the whole, its percent-encoded form, and
// every 6-byte piece of it.
std::vector<std::string> piecesOf(const std::string& secret) {
  std::vector<std::string> pieces = {secret, percentEncoded(secret)};
  for (std::size_t i = 0; i + 6 <= secret.size(); ++i) pieces.push_back(secret.substr(i, 6));
  return pieces;
}

TEST(HttpproxyCommandTest, NoPasswordIsPrintedWhateverBytesItHolds) {
  const std::string passwords[] = {
      "Pa/ss", "Pa?ss", "Pa#ss", "Pa@ss", "99999/ss", "Pa ss w0rd", "Pa\"ss'w0rd",
      "P\xC3\xA4ssw\xC3\xB6rd", "Pa\x1b[2Jss\x07", "u:p@h/x?y#z@", "p://ss@w0rd",
      // Shapes whose raw '@', '/', '?' or '#' would make the parser read a host and port out of
      // the password.
      "P@ssw0rd:2024!", "x@evil.test:3128", "ab@cdefgh:3128zz", "qwerty@localhost:8080abc",
      "pw@[fe80::1%25eth0]:3128x", "abc@def ghi:80", "12/ssw0rd", "2024secret/x"};
  struct Format {
    std::vector<std::string> options;
    bool answersUrls;
  };
  std::vector<Format> formats = {{{}, true},           {{"--explain"}, true},
                                 {{"--json"}, true},   {{"--json", "--explain"}, true},
                                 {{"--check"}, false}, {{"--check", "--json"}, false}};
  // Every tool's reading, which reads hosts and credentials its own way, answering and
  // explaining.
  for (const std::string reading : {"curl", "curl-7.88", "go", "go-1.19", "python"}) {
    formats.push_back({{"--reading", reading}, true});
    formats.push_back({{"--reading", reading, "--explain"}, true});
    formats.push_back({{"--reading", reading, "--json", "--explain"}, true});
    formats.push_back({{"--reading", reading, "--check"}, false});
  }
  for (const std::string& password : passwords) {
    const std::string encoded = percentEncoded(password);
    // Each way a password reaches the command, as environment and arguments.
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> inputs = {
        {{"http_proxy=http://user:" + password + "@proxy.example:3128/"}, {}},
        {{"http_proxy=http://user:" + encoded + "@proxy.example:3128/"}, {}},
        {{"HTTPS_PROXY=user:" + password + "@proxy.example:3128"}, {}},
        {{"ftp_proxy=ftp://user:" + password + "@proxy.example"}, {}},
        {{"http_proxy=user:" + password + "@proxy.example"}, {}},
        {{"https_proxy=user:" + password + "@proxy.example:99999"}, {}},
        {{"QX_PROXY_HOST=ov", "QX_PROXY_PORT=1", "QX_PROXY_USERNAME=user",
          "QX_PROXY_PASSWORD=" + password},
         {}},
        {{}, {"--proxy", "http://user:" + password + "@proxy:3128"}},
        {{}, {"--proxy", "user:" + password + "@proxy"}},
        {{}, {"-p", "user:" + password + "@proxy:3128"}},
        {{}, {"--prox=http://user:" + password + "@proxy:3128"}},
        {{}, {"--proxyy=http://user:" + password + "@proxy:3128"}},
        // A request URL's own user information.
        {{"http_proxy=proxy:3128"}, {"http://user:" + encoded + "@example.com/a@b:c"}},
    };
    // In a request URL a raw '/', '?' or '#' ends the authority, so what follows is path, query
    // or fragment to every parser, and is shown.
    if (password.find_first_of("/?#") == std::string::npos) {
      inputs.push_back(
          {{"http_proxy=proxy:3128"}, {"http://user:" + password + "@example.com/a@b"}});
      // One or three '/' after the scheme, which libcurl reads as "://".
      inputs.push_back({{"http_proxy=proxy:3128"}, {"http:/user:" + password + "@example.com/"}});
      inputs.push_back({{"http_proxy=proxy:3128"}, {"http:///user:" + password + "@example.com/"}});
    }
    // A proxy URL with its credentials pasted into no_proxy by mistake.
    if (password.find(',') == std::string::npos) {
      inputs.push_back({{"http_proxy=proxy:3128",
                         "no_proxy=localhost,http://user:" + password + "@Proxy.example:3128"},
                        {}});
    }
    for (const auto& input : inputs) {
      // Named, not bound: a lambda below captures them.
      const std::vector<std::string>& environment = input.first;
      const std::vector<std::string>& arguments = input.second;
      for (const Format& format : formats) {
        std::vector<std::string> command = format.options;
        if (!format.answersUrls && !arguments.empty()) continue;
        command.insert(command.end(), arguments.begin(), arguments.end());
        if (format.answersUrls)
          command.insert(command.end(), {"http://x/", "https://x/", "ftp://x/"});
        const Result result = run(command, environment);
        SCOPED_TRACE(testing::PrintToString(command) + " " + testing::PrintToString(environment));
        // A piece that the command prints whatever the password, such as "localhost" of an
        // explanation, leaks nothing: the same run with another password tells.
        std::optional<Result> without;
        const auto printedAnyway = [&](const std::string& piece) {
          if (!without) {
            const auto replaced = [&](std::vector<std::string> texts) {
              for (std::string& text : texts) {
                for (const std::string& form : {password, encoded}) {
                  for (std::size_t at = text.find(form); at != std::string::npos;
                       at = text.find(form, at + 1)) {
                    text.replace(at, form.size(), "Zq8Wv3Ty");
                  }
                }
              }
              return texts;
            };
            without = run(replaced(command), replaced(environment));
          }
          return without->out.find(piece) != std::string::npos ||
                 without->err.find(piece) != std::string::npos;
        };
        for (const std::string& piece : piecesOf(password)) {
          const bool printed = result.out.find(piece) != std::string::npos ||
                               result.err.find(piece) != std::string::npos;
          EXPECT_FALSE(printed && !printedAnyway(piece)) << piece << " in\n"
                                                         << result.out << result.err;
        }
      }
    }
  }
}

TEST(HttpproxyCommandTest, AValueWhoseHostWouldComeFromThePasswordIsRefused) {
  const std::string value = "http://alice:P@ssword:2024!@127.0.0.1:8080";
  Result result = run({"http://x/"}, {"http_proxy=" + value});
  EXPECT_EQ(result.out, "http://x/\tDIRECT\n");
  result = run({"--check"}, {"http_proxy=" + value});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("proxy-raw-character\thttp_proxy\thttp://alice:***@127.0.0.1:8080\t"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("as %40"), std::string::npos) << result.out;
  result = run({"--no-env", "--no-override", "--proxy", value, "http://x/"});
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("Invalid proxy specification http://alice:***@127.0.0.1:8080"),
            std::string::npos)
      << result.err;
  // The same value with the '@' encoded is used.
  result = run({"http://x/"}, {"http_proxy=http://alice:P%40ssword:2024!@127.0.0.1:8080"});
  EXPECT_EQ(result.out, "http://x/\tPROXY 127.0.0.1:8080; DIRECT\n");
}

// Whether `text` holds a byte a terminal could act on, other than the line ends and the `tabs`
// tab separators allowed.
bool onlyVisibleBytes(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n' || byte == '\t') continue;
    if (byte < 0x20 || byte == 0x7f) return false;
    if (byte >= 0x80) {
      // Every byte from 0x80 must belong to valid UTF-8 that is not a C1 control.
      std::size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc2 ? 2 : 0;
      if (length == 0 || i + length > text.size()) return false;
      if (byte == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) return false;
      for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
      }
      i += length - 1;
    }
  }
  return true;
}

// URLs of 7 to 70 bytes, any byte but NUL and '@' after "http://": long enough that escapes fall
// in every block of sixteen that the writers test at once. Without '@' no URL has user
// information, which the command would hide.
std::vector<std::string> randomUrls() {
  std::vector<std::string> urls;
  unsigned state = 20261222;
  const auto next = [&] {
    state = state * 1103515245 + 12345;
    return (state >> 16) & 0xff;
  };
  for (int i = 0; i < 200; ++i) {
    std::string url = "http://";
    for (unsigned j = next() % 64; j > 0; --j) {
      const auto byte = static_cast<char>(next());
      url += byte == 0 || byte == '@' ? '0' : byte;
    }
    urls.push_back(url);
  }
  return urls;
}

TEST(HttpproxyCommandTest, ControlBytesAreWrittenAsVisibleEscapes) {
  const std::vector<std::string> environment = {
      "http_proxy=u:pw@evil\x1b]0;x\x07\x1b[2J\nFAKE\tDIRECT\n:3128",
      "https_proxy=http://pr\xc2\x9b"
      "2Joxy\x7f:3128",
      "ftp_proxy=ftp://\xff\xfe\xed\xa0\x80:21",
      "QX_PROXY_HOST=ov\r\nX",
      "QX_PROXY_PORT=1",
      "no_proxy=a\x1b[31m,\xc2\x85"
      "b",
  };
  const std::vector<std::string> urls = {"http://x/\tFAKE", "https://\x1b[2Jy/", "ftp://\x9bz/",
                                         "http://ok.example/\xe2\x82\xac"};
  for (const std::vector<std::string>& format :
       std::vector<std::vector<std::string>>{{}, {"--explain"}}) {
    std::vector<std::string> command = format;
    command.insert(command.end(), urls.begin(), urls.end());
    const Result result = run(command, environment);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(onlyVisibleBytes(result.out)) << result.out;
    // One answer line per URL, its only tab the separator; explanation lines start with blanks.
    std::size_t answers = 0;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("  ", 0) == 0 || line.rfind("read when the command started", 0) == 0) {
        EXPECT_EQ(line.find('\t'), std::string::npos) << line;
        continue;
      }
      ++answers;
      EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 1) << line;
    }
    EXPECT_EQ(answers, urls.size()) << result.out;
  }
  const std::vector<std::string> random = randomUrls();
  const Result escaped = run(random, {});
  EXPECT_TRUE(onlyVisibleBytes(escaped.out)) << escaped.out;
  EXPECT_EQ(std::count(escaped.out.begin(), escaped.out.end(), '\n'),
            static_cast<std::ptrdiff_t>(random.size()));
  const Result plain =
      run({"http://x/\tFAKE", "ftp://\x9bz/"}, {"QX_PROXY_HOST=ov\r\nX", "QX_PROXY_PORT=1"});
  EXPECT_EQ(plain.out,
            "http://x/\\tFAKE\tPROXY ov\\r\\nX:1; DIRECT\n"
            "ftp://\\x9bz/\tPROXY ov\\r\\nX:1; DIRECT\n");
  // UTF-8 that is not a control stays as written, but for the characters that change how the
  // text around them shows: bidirectional overrides and isolates, zero-width ones, U+FEFF.
  EXPECT_EQ(run({"http://\xc3\xa9t\xc3\xa9.example/\xe2\x80\x8a\xe2\x80\x90\xe2\x81\xa5"}, {}).out,
            "http://\xc3\xa9t\xc3\xa9.example/\xe2\x80\x8a\xe2\x80\x90\xe2\x81\xa5\tDIRECT\n");
  const std::pair<const char*, const char*> formatCharacters[] = {
      {"\xe2\x80\xae", "\\xe2\\x80\\xae"},  // U+202E, right-to-left override
      {"\xe2\x80\xaa", "\\xe2\\x80\\xaa"},  // U+202A
      {"\xe2\x81\xa6", "\\xe2\\x81\\xa6"},  // U+2066, left-to-right isolate
      {"\xe2\x81\xa9", "\\xe2\\x81\\xa9"},  // U+2069
      {"\xe2\x80\x8b", "\\xe2\\x80\\x8b"},  // U+200B, zero-width space
      {"\xe2\x80\x8f", "\\xe2\\x80\\x8f"},  // U+200F, right-to-left mark
      {"\xef\xbb\xbf", "\\xef\\xbb\\xbf"},  // U+FEFF
  };
  for (const auto& [character, escape] : formatCharacters) {
    const std::string url = std::string("http://a") + character + "b.example/";
    EXPECT_EQ(run({url}, {}).out, std::string("http://a") + escape + "b.example/\tDIRECT\n");
    const Result explained =
        run({"--explain", url}, {"http_proxy=http://p" + std::string(character) + ":1"});
    EXPECT_EQ(explained.out.find(character), std::string::npos) << explained.out;
  }
  // Usage errors too.
  const Result usage = run({"--proxy", "p\x1b[2J:abc"});
  EXPECT_TRUE(onlyVisibleBytes(usage.err)) << usage.err;
  EXPECT_NE(usage.err.find("p\\x1b[2J:abc"), std::string::npos) << usage.err;
}

// Runs the command with the given descriptors as standard input and output, and SIGPIPE ignored
// when asked; waits at most `seconds`, then kills it. Returns the exit status (-1 when killed)
// and standard error.
Result runWithDescriptors(const std::vector<std::string>& arguments, int input, int output,
                          bool ignoreSigpipe = false, int seconds = 10) {
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) return {};
  const pid_t child = spawn(arguments, {}, input, output, err[1], ignoreSigpipe);
  if (child < 0) return {};
  close(err[1]);
  Result result;
  int status = 0;
  for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; ++waited) {
    if (waited == seconds * 100) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    usleep(10000);
  }
  char buffer[4096];
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) {
    result.err.append(buffer, static_cast<std::size_t>(n));
  }
  close(err[0]);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST(HttpproxyCommandTest, ExplainPrintsTheReadingsOncePerRun) {
  std::vector<std::string> environment = kEnvironment;
  environment.push_back("QX_PROXY_HOST=ov");
  const std::vector<std::string> urls = {"http://a.example/", "https://b.intra.example/",
                                         "ftp://c/"};
  for (const char* format : {"--explain", "--json"}) {
    std::vector<std::string> arguments = {"--explain", format};
    arguments.insert(arguments.end(), urls.begin(), urls.end());
    const Result result = run(arguments, environment);
    ASSERT_EQ(result.status, 0) << result.err;
    for (const char* reading : {"bypass list: ", "http proxy: ", "QX_PROXY_HOST="}) {
      const std::size_t first = result.out.find(reading);
      EXPECT_NE(first, std::string::npos) << reading << " in\n" << result.out;
      EXPECT_EQ(result.out.find(reading, first + 1), std::string::npos) << reading << " twice in\n"
                                                                        << result.out;
    }
    std::size_t steps = 0;
    for (std::size_t at = 0; (at = result.out.find("url: scheme", at)) != std::string::npos; ++at) {
      ++steps;
    }
    EXPECT_EQ(steps, urls.size()) << result.out;
  }
}

// The command keeps the text of the answers it wrote last; one that differs from another only in
// its credentials, which JSON mentions, must still be written on its own.
TEST(HttpproxyCommandTest, AnswersDifferingOnlyInCredentialsAreWrittenApart) {
  const std::vector<std::string> environment = {"http_proxy=http://u:p@proxy:1",
                                                "https_proxy=http://proxy:1", "no_proxy=b"};
  const std::vector<std::string> urls = {"http://a/", "https://a/", "http://b/",
                                         "http://a/", "https://a/", "https://b/"};
  std::vector<std::string> arguments = {"--json"};
  arguments.insert(arguments.end(), urls.begin(), urls.end());
  const Result result = run(arguments, environment);
  ASSERT_EQ(result.status, 0) << result.err;
  const nlohmann::json document = nlohmann::json::parse(result.out);
  ASSERT_EQ(document.size(), urls.size());
  for (std::size_t i = 0; i < urls.size(); ++i) {
    const bool bypassed = urls[i].find("//b/") != std::string::npos;
    const nlohmann::json& proxies = document[i]["proxies"];
    ASSERT_EQ(proxies.size(), bypassed ? 1u : 2u) << i;
    if (bypassed) continue;
    EXPECT_EQ(proxies[0]["credentials"], urls[i].rfind("http:", 0) == 0) << i;
    EXPECT_EQ(proxies[0]["port"], 1) << i;
  }
  EXPECT_EQ(run(urls, environment).out,
            "http://a/\tPROXY proxy:1; DIRECT\nhttps://a/\tPROXY proxy:1; DIRECT\n"
            "http://b/\tDIRECT\nhttp://a/\tPROXY proxy:1; DIRECT\n"
            "https://a/\tPROXY proxy:1; DIRECT\nhttps://b/\tDIRECT\n");
}

// The JSON is written by hand for speed; nlohmann::json, which reads it back, must write exactly
// the same bytes, invalid UTF-8 replaced the same way.
TEST(HttpproxyCommandTest, JsonIsWhatNlohmannJsonWrites) {
  std::vector<std::string> urls = {"http://a/\"\\\b\f\n\r\t\x01\x1f\x7f",
                                   "http://\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80/",
                                   "http://\xc0\xaf\xe0\x80\xaf\xed\xa0\x80\xf4\x90\x80\x80/",
                                   "http://\xe2\x82/\xf0\x9f\x98", "http://\xc2"};
  const std::vector<std::string> random = randomUrls();
  urls.insert(urls.end(), random.begin(), random.end());
  std::vector<std::string> environment = kEnvironment;
  environment.push_back("https_proxy=http://u:p@pr\xffoxy\x01:1");
  for (const std::vector<std::string>& format :
       std::vector<std::vector<std::string>>{{"--json"}, {"--json", "--explain"}}) {
    std::vector<std::string> arguments = format;
    arguments.insert(arguments.end(), urls.begin(), urls.end());
    const Result result = run(arguments, environment);
    ASSERT_EQ(result.status, 0) << result.err;
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(result.out);
    // Compared without printing both: a mismatch in one of 200 entries would fill the log.
    const std::string rewritten = document.dump(2) + "\n";
    const auto differ =
        std::mismatch(rewritten.begin(), rewritten.end(), result.out.begin(), result.out.end());
    EXPECT_TRUE(rewritten == result.out)
        << "first difference at byte " << (differ.first - rewritten.begin()) << ": "
        << std::string(differ.first, std::min(differ.first + 60, rewritten.end()));
    const nlohmann::ordered_json& answers = format.size() == 1 ? document : document["answers"];
    ASSERT_EQ(answers.size(), urls.size());
    for (std::size_t i = 0; i < urls.size(); ++i) {
      const std::string expected =
          nlohmann::json(urls[i]).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      EXPECT_EQ(answers[i]["url"].dump(), expected) << i;
    }
  }
}

// A program that writes one URL, waits for its answer and only then writes the next must get
// each answer before the command blocks on reading.
TEST(HttpproxyCommandTest, AnswersAPipeLineByLine) {
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const pid_t child = spawn({}, {"http_proxy=proxy1:3128"}, in[0], out[1], STDERR_FILENO);
  ASSERT_GT(child, 0);
  close(in[0]);
  close(out[1]);
  std::string pending;
  for (const std::string url : {"http://a/", "https://b/", "http://c/"}) {
    const std::string line = url + "\n";
    ASSERT_EQ(write(in[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    // The answer must come while the command still has its input open.
    while (pending.find('\n') == std::string::npos) {
      pollfd ready = {out[0], POLLIN, 0};
      ASSERT_EQ(poll(&ready, 1, 10000), 1) << "no answer for " << url;
      char buffer[256];
      const ssize_t got = read(out[0], buffer, sizeof buffer);
      ASSERT_GT(got, 0);
      pending.append(buffer, static_cast<std::size_t>(got));
    }
    const std::size_t newline = pending.find('\n');
    EXPECT_EQ(pending.substr(0, newline),
              url + (url[4] == 's' ? "\tDIRECT" : "\tPROXY proxy1:3128; DIRECT"));
    pending.erase(0, newline + 1);
  }
  close(in[1]);
  int status = 0;
  waitpid(child, &status, 0);
  close(out[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// --reading go answers as Go would, curl as libcurl would; --environ reads another process's
// variables instead of the command's own.
TEST(HttpproxyCommandTest, ReadsLikeGoFromAnotherEnvironment) {
  const std::vector<std::string> environment = {
      "NO_PROXY=10.0.0.0/8,.example.com", "HTTP_PROXY=http://proxy.corp.example:3128",
      "http_proxy=http://lower.example:1", "https_proxy=https://tls.example:443"};
  const std::vector<std::string> urls = {"http://10.1.2.3/", "http://www.example.com/",
                                         "http://example.com/", "http://localhost:8080/",
                                         "https://x/"};
  std::vector<std::string> arguments = {"--no-override", "--reading", "go"};
  arguments.insert(arguments.end(), urls.begin(), urls.end());
  const std::string go =
      "http://10.1.2.3/\tDIRECT\n"
      "http://www.example.com/\tDIRECT\n"
      "http://example.com/\tPROXY proxy.corp.example:3128\n"
      "http://localhost:8080/\tDIRECT\n"
      "https://x/\tNONE\n";
  EXPECT_EQ(run(arguments, environment).out, go);
  // The same variables from a file, in an otherwise empty environment.
  std::string file = testing::TempDir() + "httpproxy-environ";
  {
    std::string entries;
    for (const std::string& entry : environment) entries += entry + '\0';
    FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(entries.data(), 1, entries.size(), out);
    std::fclose(out);
  }
  arguments.insert(arguments.begin(), {"--environ", file});
  EXPECT_EQ(run(arguments, {"HTTP_PROXY=http://elsewhere.example:9"}).out, go);
  // The library's own reading of the same file differs: lower case first, no ranges.
  EXPECT_EQ(run({"--environ", file, "--no-override", "http://10.1.2.3/"}).out,
            "http://10.1.2.3/\tPROXY lower.example:1; DIRECT\n");
  // Python's urllib: the lower-case name wins, and no_proxy is no address range.
  EXPECT_EQ(run({"--environ", file, "--no-override", "--reading", "python", "http://10.1.2.3/",
                 "http://example.com/"})
                .out,
            "http://10.1.2.3/\tPROXY lower.example:1\n"
            "http://example.com/\tDIRECT\n");
  // curl: http_proxy only in lower case, an address range, and --explain naming the entry.
  const Result curl = run({"--environ", file, "--no-override", "--reading", "curl", "--explain",
                           "http://10.1.2.3/", "http://example.com/", "http://other.test/"});
  EXPECT_NE(curl.out.find("http://10.1.2.3/\tDIRECT\n"), std::string::npos) << curl.out;
  EXPECT_NE(curl.out.find("NO_PROXY entry \"10.0.0.0/8\" matches the host"), std::string::npos)
      << curl.out;
  EXPECT_NE(curl.out.find("NO_PROXY entry \".example.com\" matches the host"), std::string::npos)
      << curl.out;
  EXPECT_NE(curl.out.find("http://other.test/\tPROXY lower.example:1\n"), std::string::npos)
      << curl.out;
  // What curl looked up, first: never HTTP_PROXY, and the values it found.
  EXPECT_NE(curl.out.find("  curl: http_proxy=\"http://lower.example:1\"\n"), std::string::npos)
      << curl.out;
  EXPECT_NE(curl.out.find("  curl: NO_PROXY=\"10.0.0.0/8,.example.com\"\n"), std::string::npos)
      << curl.out;
  EXPECT_EQ(curl.out.find("HTTP_PROXY"), std::string::npos) << curl.out;
  std::remove(file.c_str());
  // --check speaks the reading asked for: Python reads no range, Go does.
  const std::vector<std::string> ranged = {"http_proxy=http://p.example:3128",
                                           "no_proxy=10.0.0.0/8"};
  const Result python = run({"--reading", "python", "--check", "--no-override"}, ranged);
  EXPECT_EQ(python.status, 1);
  EXPECT_NE(python.out.find("bypass-unmatched\tno_proxy\t10.0.0.0/8\t"), std::string::npos)
      << python.out;
  EXPECT_EQ(run({"--reading", "go", "--check", "--no-override"}, ranged).status, 0);
  EXPECT_EQ(run({"--reading", "curl-6.0", "--check"}).status, 2);
  const Result unknown = run({"--reading", "perl", "http://x/"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("no reading is named \"perl\" (library, curl, go or python)"),
            std::string::npos)
      << unknown.err;
  EXPECT_EQ(run({"--environ", "/nonexistent/environ", "http://x/"}).status, 2);
}

// Descriptors that another program left non-blocking: EAGAIN means "wait", never a failure.
TEST(HttpproxyCommandTest, WaitsOnNonBlockingInputAndOutput) {
  signal(SIGPIPE, SIG_IGN);  // a command that stops early must fail the test, not end it
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(fcntl(in[0], F_SETFL, O_NONBLOCK), 0);
  ASSERT_EQ(fcntl(out[1], F_SETFL, O_NONBLOCK), 0);
  const pid_t child = spawn({}, {"http_proxy=proxy1:3128"}, in[0], out[1], STDERR_FILENO);
  ASSERT_GT(child, 0);
  close(in[0]);
  close(out[1]);
  // The command finds its input empty first, then output enough to fill the pipe many times,
  // which is read only after a pause.
  usleep(100 * 1000);
  std::string input;
  for (int i = 0; i < 20000; ++i) input += "http://host" + std::to_string(i) + ".example/\n";
  // Written from a thread: the command stops reading while its output is full.
  std::thread writer([&] {
    EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(in[1]);
  });
  usleep(100 * 1000);
  std::string output;
  char buffer[65536];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) {
    output.append(buffer, static_cast<std::size_t>(got));
  }
  close(out[0]);
  writer.join();
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 20000);
  EXPECT_NE(output.find("http://host19999.example/\tPROXY proxy1:3128; DIRECT\n"),
            std::string::npos);
}

TEST(HttpproxyCommandTest, WriteAndReadErrorsEndWithStatusOne) {
  const int full = open("/dev/full", O_WRONLY);
  const int null = open("/dev/null", O_RDONLY);
  ASSERT_GE(full, 0);
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--help"},
                                             {"--version"},
                                             {"http://x/"},
                                             {"--json", "http://x/"},
                                             {"-e", "http://x/"}}) {
    const Result result = runWithDescriptors(arguments, null, full);
    EXPECT_EQ(result.status, 1) << arguments[0];
    EXPECT_EQ(result.err, "httpproxy: cannot write the output: No space left on device\n");
  }
  const int directory = open("/", O_RDONLY | O_DIRECTORY);
  const int devnull = open("/dev/null", O_WRONLY);
  const Result unreadable = runWithDescriptors({}, directory, devnull);
  EXPECT_EQ(unreadable.status, 1);
  EXPECT_EQ(unreadable.err, "httpproxy: cannot read standard input: Is a directory\n");
  for (const int fd : {full, null, directory, devnull}) close(fd);
}

TEST(HttpproxyCommandTest, StopsAtAClosedPipeEvenWithSigpipeIgnored) {
  // yes http://x/ | httpproxy | head -1, with SIGPIPE ignored in the command and as it comes:
  // one line and status 1 either way, never a death by SIGPIPE.
  for (const bool ignoreSigpipe : {true, false}) {
    int urls[2], answers[2];
    ASSERT_EQ(pipe(urls), 0);
    ASSERT_EQ(pipe(answers), 0);
    const pid_t yes = fork();
    if (yes == 0) {
      dup2(urls[1], 1);
      for (const int fd : {urls[0], urls[1], answers[0], answers[1]}) close(fd);
      execlp("yes", "yes", "http://x/", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(urls[1]);
    // The reader takes one block of answers and closes its end, as head does.
    const pid_t head = fork();
    if (head == 0) {
      char buffer[64];
      close(answers[1]);
      if (read(answers[0], buffer, sizeof buffer) < 0) _exit(1);
      _exit(0);
    }
    close(answers[0]);
    const Result result = runWithDescriptors({}, urls[0], answers[1], ignoreSigpipe);
    close(urls[0]);
    close(answers[1]);
    kill(yes, SIGKILL);
    waitpid(yes, nullptr, 0);
    waitpid(head, nullptr, 0);
    EXPECT_EQ(result.status, 1) << "killed by a signal, or after 10 s: the command kept answering";
    EXPECT_EQ(result.err, "httpproxy: cannot write the output: Broken pipe\n");
  }
}

}  // namespace

namespace {

using httpproxy_test::ScriptFile;

TEST(HttpproxyCommandTest, AnswersFromAPacScript) {
  const ScriptFile script(
      "function FindProxyForURL(url, host) {\n"
      "  if (isPlainHostName(host)) return 'DIRECT';\n"
      "  if (weekdayRange('SAT', 'SUN')) return 'PROXY weekend.example:1';\n"
      "  if (myIpAddress() == '10.0.0.9') return 'PROXY p.example:3128; PROXY q; SOCKS5 s:1080; "
      "DIRECT';\n"
      "  return 'PROXY other:1';\n"
      "}\n");
  const std::vector<std::string> options = {
      "--pac",       script.path, "--pac-now",   "2027-03-01T09:00:00Z",
      "--pac-my-ip", "10.0.0.9",  "--pac-no-dns"};
  std::vector<std::string> arguments = options;
  arguments.insert(arguments.end(), {"http://intranet/", "https://alice:pw@www.example.com/x?t=1"});
  const Result answers = run(arguments, {});
  if (answers.status == 2 && answers.err.find("built without the PAC") != std::string::npos) {
    GTEST_SKIP() << "this httpproxy has no PAC selector";
  }
  EXPECT_EQ(answers.status, 0) << answers.err;
  EXPECT_EQ(answers.out,
            "http://intranet/\tDIRECT\n"
            "https://***@www.example.com/x?t=1\tPROXY p.example:3128; PROXY q:80\n");

  arguments = options;
  arguments.insert(arguments.end(), {"--explain", "https://www.example.com/x?t=1"});
  const Result explained = run(arguments, {});
  EXPECT_EQ(explained.status, 0);
  for (const char* line :
       {"  script saw: url \"https://www.example.com/\", host \"www.example.com\"\n",
        "  entry \"PROXY p.example:3128\": kept\n",
        "  entry \"SOCKS5 s:1080\": left out, SOCKS5 cannot be spoken here; it ends the answer\n",
        "  entry \"DIRECT\": left out, after \"SOCKS5 s:1080\", which ended the answer\n"}) {
    EXPECT_NE(explained.out.find(line), std::string::npos) << explained.out;
  }
  EXPECT_EQ(explained.out.find("pw"), std::string::npos);

  arguments = options;
  arguments.insert(arguments.begin(), "--check");
  const Result checked = run(arguments, {});
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.out.find("pac-entry-unused\tSOCKS5 s:1080\t"), std::string::npos)
      << checked.out;
  EXPECT_NE(checked.out.find("pac-proxy-no-port\tPROXY q\t"), std::string::npos) << checked.out;

  const ScriptFile broken("function FindProxyForURL(u, h) {\n  return (u) => 'DIRECT';\n}\n");
  const Result refused = run({"--pac", broken.path, "http://a/"}, {});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("SyntaxError"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("(line 2)"), std::string::npos) << refused.err;
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1);
  EXPECT_EQ(run({"--pac", script.path, "--pac-now", "yesterday", "http://a/"}, {}).status, 2);
  EXPECT_EQ(run({"--pac", script.path, "--pac-timeout", "0", "http://a/"}, {}).status, 2);
}

}  // namespace

namespace {

TEST(HttpproxyCommandTest, EnvironTakesFirstNamesAndRefusesWhatIsNoFile) {
  char name[] = "/tmp/httpproxy-environ-XXXXXX";
  const int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  const std::string entries = std::string("http_proxy=http://first.example:1") + '\0' +
                              "http_proxy=http://second.example:2" + '\0';
  ASSERT_EQ(write(fd, entries.data(), entries.size()), static_cast<ssize_t>(entries.size()));
  close(fd);
  // glibc's getenv, curl, Go and Python all take the first of a name given twice.
  EXPECT_EQ(run({"--environ", name, "--no-override", "http://a/"}).out,
            "http://a/\tPROXY first.example:1; DIRECT\n");
  EXPECT_EQ(run({"--environ", name, "--no-override", "--reading", "go", "http://a/"}).out,
            "http://a/\tPROXY first.example:1\n");
  std::remove(name);

  // A FIFO with no writer is refused at once rather than waited on; so is a device.
  char fifo[] = "/tmp/httpproxy-fifo-XXXXXX";
  ASSERT_NE(mkdtemp(fifo), nullptr);
  const std::string pipe = std::string(fifo) + "/environ";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {pipe, std::string("/dev/zero")}) {
    const Result refused = run({"--environ", path, "http://a/"}, {});
    EXPECT_EQ(refused.status, 2) << path;
    EXPECT_NE(refused.err.find("is not a regular file"), std::string::npos) << refused.err;
  }
  std::remove(pipe.c_str());
  rmdir(fifo);

  // A file larger than any environment is named, in one line, with status 2, as every file
  // the command will not take.
  char large[] = "/tmp/httpproxy-large-XXXXXX";
  const int big = mkstemp(large);
  ASSERT_GE(big, 0);
  ASSERT_EQ(ftruncate(big, (17 << 20)), 0);
  close(big);
  const Result tooLarge = run({"--environ", large, "http://a/"}, {});
  EXPECT_EQ(tooLarge.status, 2);
  EXPECT_NE(tooLarge.err.find(large), std::string::npos) << tooLarge.err;
  EXPECT_EQ(std::count(tooLarge.err.begin(), tooLarge.err.end(), '\n'), 1);
  std::remove(large);

  EXPECT_EQ(run({"--environ", "", "http://a/"}, {}).status, 2);
  EXPECT_EQ(
      run({"--environ", "/proc/self/environ", "--environ", "/proc/self/environ", "http://a/"}, {})
          .status,
      2);
  EXPECT_EQ(run({"--environ", "/proc/self/environ", "http://a/"}, {}).status, 0);
}

}  // namespace
