// httpproxy --desktop: the answers, the explanation and the findings of the desktop's settings,
// read from a temporary home that the environment points at.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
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
