// Runs the built httpproxy command with a prepared environment and checks what it prints.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the command with exactly `environment` (NAME=value entries) and `input` on its standard
// input.
Result run(const std::vector<std::string>& arguments,
           const std::vector<std::string>& environment = {}, const std::string& input = "") {
  const char* command = std::getenv("HTTPPROXY_COMMAND");
  if (command == nullptr) {
    ADD_FAILURE() << "HTTPPROXY_COMMAND is not set";
    return {};
  }
  std::vector<char*> argv{const_cast<char*>(command)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    execve(command, argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (!input.empty()) {
    EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  }
  close(in[1]);

  Result result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0 && poll(fds, 2, 10000) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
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

  const nlohmann::json explained =
      nlohmann::json::parse(run({"--json", "--explain", "http://x/"}, kEnvironment).out);
  ASSERT_TRUE(explained[0]["explanation"].is_array());
  EXPECT_EQ(explained[0]["explanation"].back(),
            "system: gives PROXY proxy1:3128 (with credentials), then DIRECT");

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
  EXPECT_EQ(run({"--explain", "--no-env", "--no-override", "--proxy", "p:1", "u"}).out,
            "u\tPROXY p:1\n  --proxy: gives PROXY p:1\n  override: left out (--no-override)\n"
            "  system: left out (--no-env)\n");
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
      {"p:70000", "httpproxy: --proxy: Invalid proxy specification p:70000"},
      {"p:abc", "httpproxy: --proxy: the port of p:abc is not a number (stoi)"},
  };
  for (const auto& [specification, message] : cases) {
    const Result result = run({"--proxy", "p:1", "--proxy", specification, "http://x/"});
    EXPECT_EQ(result.status, 2) << specification;
    EXPECT_EQ(result.out, "") << specification;
    EXPECT_EQ(result.err.rfind(message, 0), 0u) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
  }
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
  EXPECT_NE(run({"--json=yes"}).err.find("'--json=yes'"), std::string::npos);
  EXPECT_NE(run({"-jx"}).err.find("'-x'"), std::string::npos);
  const Result help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: httpproxy [OPTION]... [URL]...\n", 0), 0u);
  const Result version = run({"-V"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "httpproxy 1.0.0\n");
}

}  // namespace
