// httpproxy --desktop: the answers, the explanation and the findings of the desktop's settings,
// read from a temporary home that the environment points at.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "command_runner.h"

namespace {

using httpproxy_test::run;

class DesktopCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "httpproxy-desktop-command-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root); }

  void write(const std::string& relative, const std::string& text) {
    const std::filesystem::path file = root + "/" + relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }

  std::vector<std::string> environment(const std::string& desktop) const {
    return {"HOME=" + root,
            "XDG_CONFIG_HOME=" + root + "/config",
            "XDG_CONFIG_DIRS=" + root + "/xdg",
            "XDG_DATA_DIRS=/usr/share",
            "GSETTINGS_BACKEND=keyfile",
            "XDG_CURRENT_DESKTOP=" + desktop};
  }

  std::string root;
};

TEST_F(DesktopCommandTest, AnswersGnomeAndKdeOneLinePerUrl) {
  write("config/glib-2.0/settings/keyfile",
        "[system/proxy]\nmode='manual'\n[system/proxy/http]\nhost='g'\nport=1\n"
        "[system/proxy/socks]\nhost='s'\n");
  write("config/kioslaverc", "[Proxy Settings]\nProxyType=1\nhttpProxy=http://k 2\n");
  const auto gnome = run({"--desktop", "gnome-2.74", "http://a/", "gopher://a/"}, environment(""));
  EXPECT_EQ(gnome.status, 0) << gnome.err;
  EXPECT_EQ(gnome.out, "http://a/\tPROXY g:1\ngopher://a/\tNONE\n");
  // Detected from XDG_CURRENT_DESKTOP, and with the name after '='.
  EXPECT_EQ(run({"--desktop", "http://a/"}, environment("KDE")).out, "http://a/\tPROXY k:2\n");
  EXPECT_EQ(run({"--desktop=kde", "http://a/"}, environment("ubuntu:GNOME")).out,
            "http://a/\tPROXY k:2\n");
  EXPECT_EQ(run({"--desktop", "gnome"}, environment(""), "http://b/\n").out,
            "http://b/\tPROXY g:1\n");
}

TEST_F(DesktopCommandTest, ExplainNamesFileAndKeyAndJsonIsOneDocument) {
  write("config/glib-2.0/settings/keyfile",
        "[system/proxy]\nmode='manual'\nignore-hosts=['*.intra.example']\n"
        "[system/proxy/http]\nhost='g'\nport=1\nuse-authentication=true\n"
        "authentication-user='u'\nauthentication-password='secret'\n");
  const auto explained =
      run({"--desktop", "gnome", "--explain", "http://x.intra.example/"}, environment(""));
  EXPECT_EQ(explained.status, 0) << explained.err;
  EXPECT_NE(explained.out.find("mode = 'manual' (" + root +
                               "/config/glib-2.0/settings/keyfile [system/proxy] mode)"),
            std::string::npos)
      << explained.out;
  EXPECT_NE(explained.out.find("ignore-hosts entry \"*.intra.example\" matches"),
            std::string::npos);
  EXPECT_EQ(explained.out.find("secret"), std::string::npos);
  const auto json = run({"--desktop", "gnome", "--json", "http://a/"}, environment(""));
  const nlohmann::json document = nlohmann::json::parse(json.out);
  ASSERT_EQ(document.size(), 1u);
  EXPECT_EQ(document[0]["proxies"][0]["host"], "g");
  EXPECT_EQ(document[0]["proxies"][0]["credentials"], true);
}

TEST_F(DesktopCommandTest, CheckReportsTheDesktopsFindings) {
  write("config/kioslaverc",
        "[Proxy Settings]\nProxyType=1\nhttpProxy=http://k 2\nNoProxyFor=example.com,*.corp,"
        "host:8080\n");
  const auto check = run({"--check", "--desktop", "kde"}, environment(""));
  EXPECT_EQ(check.status, 1);
  for (const char* code : {"desktop-raw-suffix", "desktop-wildcard", "desktop-entry-port",
                           "desktop-environment-differs"}) {
    EXPECT_NE(check.out.find(code), std::string::npos) << code << "\n" << check.out;
  }
  // In a KDE session without --desktop, the same findings.
  EXPECT_NE(run({"--check"}, environment("KDE")).out.find("desktop-raw-suffix"), std::string::npos);
  // The shell agreeing with the desktop leaves that finding out.
  std::vector<std::string> agreeing = environment("");
  agreeing.push_back("http_proxy=http://k:2");
  agreeing.push_back("https_proxy=");
  write("config/kioslaverc", "[Proxy Settings]\nProxyType=1\nhttpProxy=http://k 2\n");
  const auto quiet = run({"--check", "--desktop", "kde"}, agreeing);
  EXPECT_EQ(
      quiet.out.find(
          "desktop-environment-differs\thttp_proxy, https_proxy, no_proxy\thttp://example.com/"),
      std::string::npos)
      << quiet.out;
}

// Serves `body` to one request on 127.0.0.1, on a port chosen by the system.
class OneResponse {
 public:
  explicit OneResponse(std::string body) {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "no socket";
      return;
    }
    port = ntohs(address.sin_port);
    server = std::thread([this, body = std::move(body)] {
      const int client = ::accept(listener, nullptr, nullptr);
      if (client < 0) return;
      char request[4096];
      [[maybe_unused]] const ssize_t read = ::recv(client, request, sizeof request, 0);
      const std::string response =
          "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
          "\r\nConnection: close\r\n\r\n" + body;
      [[maybe_unused]] const ssize_t sent = ::send(client, response.data(), response.size(), 0);
      ::close(client);
    });
  }
  ~OneResponse() {
    ::shutdown(listener, SHUT_RDWR);
    if (server.joinable()) server.join();
    ::close(listener);
  }
  int port = 0;

 private:
  int listener = -1;
  std::thread server;
};

TEST_F(DesktopCommandTest, APacModeScriptIsReadOrFetchedAndEvaluated) {
  const std::string script =
      "function FindProxyForURL(url, host) { return host == 'in' ? 'DIRECT' : 'PROXY s:9'; }";
  write("script.pac", script);
  write("config/kioslaverc",
        "[Proxy Settings]\nProxyType=2\nProxy Config Script=file://" + root + "/script.pac\n");
  const auto file =
      run({"--desktop", "kde", "--explain", "http://out/", "http://in/"}, environment(""));
  if (file.out.find("built without the PAC selector") != std::string::npos) {
    GTEST_SKIP() << "the command was built without the PAC selector";
  }
  EXPECT_NE(file.out.find("http://out/\tPROXY s:9\n"), std::string::npos) << file.out << file.err;
  EXPECT_NE(file.out.find("http://in/\tDIRECT\n"), std::string::npos) << file.out;
  const OneResponse served(script);
  write("config/glib-2.0/settings/keyfile",
        "[system/proxy]\nmode='auto'\nautoconfig-url='http://127.0.0.1:" +
            std::to_string(served.port) + "/p.pac'\n");
  std::vector<std::string> proxied = environment("");
  proxied.push_back(
      "http_proxy=http://127.0.0.1:1");  // never asked: the script is fetched directly
  const auto fetched = run({"--desktop", "gnome", "--explain", "http://out/"}, proxied);
  if (fetched.out.find("built without libcurl") != std::string::npos) {
    GTEST_SKIP() << "the command was built without libcurl";
  }
  EXPECT_NE(fetched.out.find("http://out/\tPROXY s:9\n"), std::string::npos)
      << fetched.out << fetched.err;
  EXPECT_NE(fetched.out.find("fetched by this command directly"), std::string::npos);
}

TEST_F(DesktopCommandTest, ErrorsAreOneClearLine) {
  const auto unknown = run({"--desktop=xfce", "http://a/"}, environment(""));
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("no desktop reading is named \"xfce\""), std::string::npos)
      << unknown.err;
  const auto undetected = run({"--desktop", "http://a/"}, environment("XFCE"));
  EXPECT_EQ(undetected.status, 1);
  EXPECT_NE(undetected.err.find("names neither GNOME nor KDE"), std::string::npos);
  std::vector<std::string> noSchemas = environment("");
  noSchemas[3] = "XDG_DATA_DIRS=" + root + "/none";
  const auto missing = run({"--desktop", "gnome", "http://a/"}, noSchemas);
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("org.gnome.system.proxy is not installed"), std::string::npos)
      << missing.err;
}

}  // namespace
