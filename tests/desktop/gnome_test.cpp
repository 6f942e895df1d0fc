#include "desktop/gnome.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "desktop/desktop_fixture.h"
#include "httpproxy/desktop.h"

namespace foundation::httpproxy {
namespace {

using testing::answerText;
using testing::DesktopFolder;

struct Case {
  const char* name;
  const char* keys;  // the user database, as dconf compile reads it
  std::vector<std::pair<const char*, const char*>> answers;
};

const char* const kManual =
    "[system/proxy]\nmode='manual'\n[system/proxy/http]\nhost='proxy.example'\nport=3128\n";

class GnomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::haveDconf()) GTEST_SKIP() << "dconf compile is needed (dconf-cli)";
  }
};

TEST_F(GnomeTest, AnswersAsGlibNetworkingDoes) {
  const std::vector<Case> cases = {
      {"none goes direct whatever is set",
       "[system/proxy]\nmode='none'\n[system/proxy/http]\nhost='proxy.example'\n",
       {{"http://example.com/", "DIRECT"}, {"gopher://x/", "DIRECT"}}},
      {"manual: http, https falls back, ftp and others take the same proxy",
       kManual,
       {{"http://example.com/", "PROXY proxy.example:3128"},
        {"https://example.com/", "PROXY proxy.example:3128"},
        {"ftp://example.com/", "PROXY proxy.example:3128"},
        {"GOPHER://example.com/", "PROXY proxy.example:3128"}}},
      {"use-same-proxy false: https still falls back, other schemes go direct",
       "[system/proxy]\nmode='manual'\nuse-same-proxy=false\n[system/proxy/http]\nhost='p'\n",
       {{"https://example.com/", "PROXY p:8080"},
        {"ftp://example.com/", "DIRECT"},
        {"gopher://example.com/", "DIRECT"}}},
      {"an https proxy of its own, whose port defaults to 0, which GLib 2.84 dials as 80",
       "[system/proxy]\nmode='manual'\n[system/proxy/http]\nhost='p'\n[system/proxy/https]\n"
       "host='s'\n",
       {{"https://example.com/", "PROXY s:80"}, {"http://example.com/", "PROXY p:8080"}}},
      {"socks is the default: it ends the answer for other schemes",
       "[system/proxy]\nmode='manual'\n[system/proxy/http]\nhost='p'\n[system/proxy/socks]\n"
       "host='s'\nport=1080\n",
       {{"http://example.com/", "PROXY p:8080"},
        {"https://example.com/", "PROXY p:8080"},
        {"ftp://example.com/", "NONE"},
        {"gopher://example.com/", "NONE"}}},
      {"an ftp proxy speaks FTP: nothing",
       "[system/proxy]\nmode='manual'\n[system/proxy/ftp]\nhost='f'\nport=21\n",
       {{"ftp://example.com/", "NONE"}, {"http://example.com/", "DIRECT"}}},
      {"a bare IPv6 host makes an invalid URI, which is dropped",
       "[system/proxy]\nmode='manual'\n[system/proxy/http]\nhost='::1'\n",
       {{"http://example.com/", "DIRECT"}, {"https://example.com/", "DIRECT"}}},
      {"a bracketed IPv6 host works",
       "[system/proxy]\nmode='manual'\n[system/proxy/http]\nhost='[::1]'\nport=3128\n",
       {{"http://example.com/", "PROXY [::1]:3128"}}},
      {"a blank host is no host name: nothing",
       "[system/proxy]\nmode='manual'\n[system/proxy/http]\nhost=' '\n",
       {{"http://example.com/", "NONE"}}},
      {"a host holding '@' is refused",
       "[system/proxy]\nmode='manual'\n[system/proxy/http]\nhost='evil@proxy'\n",
       {{"http://example.com/", "NONE"}}},
      {"a mode outside the enumeration is the default, none",
       "[system/proxy]\nmode='fancy'\n[system/proxy/http]\nhost='p'\n",
       {{"http://example.com/", "DIRECT"}}},
      {"a port outside the schema's range is the default",
       "[system/proxy]\nmode='manual'\n[system/proxy/http]\nhost='p'\nport=70000\n",
       {{"http://example.com/", "PROXY p:8080"}}},
      {"a URI without a scheme is refused",
       kManual,
       {{"example.com", "NONE"},
        {"http://a%zz/", "NONE"},
        {"http://h:99999/", "NONE"},
        {"http://[::1/", "NONE"},
        {"http://exa mple/", "PROXY proxy.example:3128"}}},
      {"mode auto without a script proposes nothing, ignore-hosts first",
       "[system/proxy]\nmode='auto'\nautoconfig-url='http://wpad/p.pac'\n",
       {{"http://example.com/", "NONE"}, {"http://localhost/", "DIRECT"}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    DesktopFolder folder;
    folder.dconf("config/dconf/user", test.keys);
    const auto selector = desktopProxySelector(folder.options("gnome"));
    for (const auto& [url, expected] : test.answers) {
      EXPECT_EQ(answerText(selector->select(url)), expected) << url;
    }
  }
}

TEST_F(GnomeTest, PortZeroIsDialledAsEachReleaseDialsIt) {
  DesktopFolder folder;
  folder.dconf("config/dconf/user",
               "[system/proxy]\nmode='manual'\n[system/proxy/http]\nhost='p'\nport=0\n");
  EXPECT_EQ(answerText(desktopProxySelector(folder.options("gnome-2.74"))->select("http://x/")),
            "PROXY p:0");
  EXPECT_EQ(answerText(desktopProxySelector(folder.options("gnome-2.80"))->select("http://x/")),
            "PROXY p:80");
}

TEST_F(GnomeTest, IgnoreHostsFollowsGSimpleProxyResolver) {
  DesktopFolder folder;
  folder.dconf("config/dconf/user",
               std::string(kManual) +
                   "[system/proxy]\nignore-hosts=['*.corp.example', '.dot.example', ' intranet', "
                   "'intra*', 'host:443', '[::1]:80', '10.0.0.0/8', 'fe80::/10', '[::2]', "
                   "'Trailing.example  ', '10.1.0.0/8']\n");
  const std::vector<std::pair<const char*, bool>> urls = {
      {"http://a.corp.example/", true},
      {"http://corp.example/", true},
      {"http://xcorp.example/", false},
      {"http://dot.example/", true},
      {"http://intranet/", false},
      {"http://intranet.example/", false},
      {"http://host/", false},
      {"https://host/", false},
      {"http://host:443/", true},
      {"http://[::1]:80/", true},
      {"http://[::1]/", false},
      {"http://10.9.8.7/", true},
      {"http://11.0.0.1/", false},
      {"http://[fe80::1]/", true},
      {"http://[::2]/", false},
      {"http://TRAILING.example/", true},
      {"http://www.trailing.example:8/", true},
      {"http://localhost/", false},
  };
  const auto selector = desktopProxySelector(folder.options("gnome"));
  for (const auto& [url, direct] : urls) {
    EXPECT_EQ(answerText(selector->select(url)), direct ? "DIRECT" : "PROXY proxy.example:3128")
        << url;
  }
}

TEST_F(GnomeTest, AnEmptyNameEndsTheNamesCompared) {
  DesktopFolder folder;
  folder.dconf("config/dconf/user", std::string(kManual) +
                                        "[system/proxy]\nignore-hosts=['a.example', '*.', "
                                        "'b.example', '10.0.0.0/8']\n");
  const auto selector = desktopProxySelector(folder.options("gnome"));
  EXPECT_EQ(answerText(selector->select("http://a.example/")), "DIRECT");
  EXPECT_EQ(answerText(selector->select("http://b.example/")), "PROXY proxy.example:3128");
  EXPECT_EQ(answerText(selector->select("http://10.1.1.1/")), "DIRECT");
}

TEST_F(GnomeTest, VersionsDifferOnIpv4MappedHosts) {
  DesktopFolder folder;
  folder.dconf("config/dconf/user",
               std::string(kManual) + "[system/proxy]\nignore-hosts=['10.0.0.0/8']\n");
  const std::string url = "http://[::ffff:10.1.2.3]/";
  EXPECT_EQ(answerText(desktopProxySelector(folder.options("gnome-2.74"))->select(url)),
            "PROXY proxy.example:3128");
  EXPECT_EQ(answerText(desktopProxySelector(folder.options("gnome-2.80"))->select(url)), "DIRECT");
  // 2.84 reads a zone with getaddrinfo(); 2.74 takes the host for a name.
  DesktopFolder zoned;
  zoned.dconf("config/dconf/user",
              std::string(kManual) + "[system/proxy]\nignore-hosts=['fe80::/10']\n");
  const std::string zone = "http://[fe80::1%25eth0]/";
  EXPECT_EQ(answerText(desktopProxySelector(zoned.options("gnome-2.74"))->select(zone)),
            "PROXY proxy.example:3128");
  EXPECT_EQ(answerText(desktopProxySelector(zoned.options("gnome-2.80"))->select(zone)), "DIRECT");
}

TEST_F(GnomeTest, CredentialsGoIntoTheProxyAndAreNeverShown) {
  DesktopFolder folder;
  folder.dconf("config/dconf/user",
               std::string(kManual) +
                   "[system/proxy/http]\nuse-authentication=true\nauthentication-user='al ice'\n"
                   "authentication-password='p@ss:word'\n[system/proxy/https]\nhost='s'\nport=1\n");
  const DesktopProxySettings settings(folder.options("gnome"));
  const ProxyList http = settings.selector()->select("http://example.com/");
  ASSERT_EQ(http.size(), 1u);
  ASSERT_TRUE(http[0].hasCredentials());
  EXPECT_EQ(http[0].getCredentials()->getUsername(), "al ice");
  EXPECT_EQ(http[0].getCredentials()->getPassword(), "p@ss:word");
  // A separately set https proxy gets none.
  EXPECT_FALSE(settings.selector()->select("https://example.com/")[0].hasCredentials());
  const DesktopExplanation explained = settings.explain("http://example.com/");
  EXPECT_EQ(explained.desktopAnswer, "http://al%20ice:***@proxy.example:3128");
  for (const DesktopValue& value : settings.settings().values) {
    EXPECT_EQ(value.value.find("p@ss"), std::string::npos) << value.key;
  }
}

TEST_F(GnomeTest, ASystemDatabaseLockKeepsTheUsersValueOut) {
  DesktopFolder folder;
  folder.write("profile", "user-db:user\nfile-db:" + folder.path("site") + "\n");
  folder.dconf("config/dconf/user", kManual);
  folder.dconf("site", "[system/proxy]\nmode='none'\n[system/proxy/http]\nport=1\n",
               "/system/proxy/mode\n");
  const DesktopProxySettings settings(folder.options("gnome"));
  EXPECT_EQ(settings.settings().mode, "none");
  // Unlocked keys stay the user's.
  bool sawPort = false;
  for (const DesktopValue& value : settings.settings().values) {
    if (value.key == "mode") {
      EXPECT_EQ(value.file, folder.path("site"));
      EXPECT_NE(value.where.find("locked"), std::string::npos);
    }
    if (value.key == "http.port") {
      sawPort = true;
      EXPECT_EQ(value.value, "3128");
      EXPECT_EQ(value.file, folder.path("config/dconf/user"));
    }
  }
  EXPECT_TRUE(sawPort);
}

TEST_F(GnomeTest, TheSystemDatabaseGivesWhatTheUserLeavesUnset) {
  DesktopFolder folder;
  folder.write("profile", "user-db:user\nfile-db:" + folder.path("site") + "\n");
  folder.dconf("config/dconf/user", "[system/proxy/http]\nport=9\n");
  folder.dconf("site", kManual);
  EXPECT_EQ(answerText(desktopProxySelector(folder.options("gnome"))->select("http://e/")),
            "PROXY proxy.example:9");
}

TEST(GnomeKeyfile, ReadsTheKeyfileBackend) {
  DesktopFolder folder;
  folder.variables["GSETTINGS_BACKEND"] = "keyfile";
  folder.write("config/glib-2.0/settings/keyfile",
               "# a comment\n[system/proxy]\nmode = 'manual'\nignore-hosts=@as []\n"
               "[system/proxy/http]\nhost=\"p\\u0078\"\nport=int32 3128\n[system/proxy/https]\n"
               "port='not a number'\n");
  const DesktopProxySettings settings(folder.options("gnome"));
  EXPECT_EQ(answerText(settings.selector()->select("http://localhost/")), "PROXY px:3128");
  EXPECT_EQ(answerText(settings.selector()->select("https://localhost/")), "PROXY px:3128");
  EXPECT_TRUE(settings.settings().ignoreHosts.empty());
  // Dropping the defaults is reported.
  int dropped = 0;
  for (const ProxyFinding& finding : settings.findings()) {
    dropped += finding.code == "desktop-defaults-dropped";
  }
  EXPECT_EQ(dropped, 3);
}

TEST(GnomeErrors, MissingSchemaCorruptDatabaseAndUnknownNames) {
  DesktopFolder folder;
  folder.variables["XDG_DATA_DIRS"] = folder.path("nothing");
  EXPECT_THROW((void)DesktopProxySettings(folder.options("gnome")), std::runtime_error);
  DesktopFolder corrupt;
  corrupt.write("config/dconf/user", "GVariant\0\0\0\0garbage");
  EXPECT_THROW((void)DesktopProxySettings(corrupt.options("gnome")), std::runtime_error);
  EXPECT_THROW((void)DesktopProxySettings(corrupt.options("gnome-3.0")), std::invalid_argument);
  DesktopOptions undetected = corrupt.options("");
  EXPECT_THROW((void)DesktopProxySettings(undetected), std::invalid_argument);
  DesktopFolder keyfile;
  keyfile.variables["GSETTINGS_BACKEND"] = "keyfile";
  keyfile.write("config/glib-2.0/settings/keyfile", "[system/proxy]\nno equals sign\n");
  EXPECT_THROW((void)DesktopProxySettings(keyfile.options("gnome")), std::runtime_error);
}

TEST(GnomeAuto, TheCallersScriptSelectorAnswersAfterIgnoreHosts) {
  DesktopFolder folder;
  folder.variables["GSETTINGS_BACKEND"] = "keyfile";
  folder.write("config/glib-2.0/settings/keyfile",
               "[system/proxy]\nmode='auto'\nautoconfig-url='file:///p.pac'\n");
  DesktopOptions options = folder.options("gnome");
  options.pacSelector = thisProxySelector(Proxy("pac.example", 8080));
  const auto selector = desktopProxySelector(options);
  EXPECT_EQ(answerText(selector->select("http://example.com/")), "PROXY pac.example:8080");
  EXPECT_EQ(answerText(selector->select("http://127.0.0.1/")), "DIRECT");
}

TEST(DesktopDetection, FollowsXdgCurrentDesktop) {
  EXPECT_EQ(detectedDesktop("ubuntu:GNOME"), "gnome");
  EXPECT_EQ(detectedDesktop("gnome"), "");
  EXPECT_EQ(detectedDesktop("KDE"), "kde");
  EXPECT_EQ(detectedDesktop("X-Generic:kde"), "kde");
  EXPECT_EQ(detectedDesktop("KDEX"), "");
  EXPECT_EQ(detectedDesktop(""), "");
}

}  // namespace
}  // namespace foundation::httpproxy

namespace foundation::httpproxy {
namespace {

TEST(GnomeFindings, EachHasATriggerAndANearMiss) {
  struct Row {
    const char* keys;  // the keyfile's [system/proxy] and below
    const char* code;
    bool found;
  };
  const Row rows[] = {
      {"mode='manual'\nignore-hosts=[' intranet', 'localhost', '127.0.0.0/8', '::1']\n"
       "[system/proxy/http]\nhost='p'\n",
       "desktop-leading-blank", true},
      {"mode='manual'\nignore-hosts=['intranet ', 'localhost', '127.0.0.0/8', '::1']\n"
       "[system/proxy/http]\nhost='p'\n",
       "desktop-leading-blank", false},
      {"ignore-hosts=['intra*']\n", "desktop-wildcard", true},
      {"ignore-hosts=['*.intra']\n", "desktop-wildcard", false},
      {"ignore-hosts=['host:443']\n", "desktop-entry-port", true},
      {"ignore-hosts=['[::2]']\n", "desktop-entry-refused", true},
      {"ignore-hosts=['[::2]:80']\n", "desktop-entry-refused", false},
      {"ignore-hosts=['*.', 'a']\n", "desktop-entry-ends-list", true},
      {"ignore-hosts=['localhost', '127.0.0.0/8']\n", "desktop-defaults-dropped", true},
      {"mode='none'\n", "desktop-defaults-dropped", false},
      {"mode='manual'\n", "desktop-manual-no-host", true},
      {"mode='manual'\n[system/proxy/socks]\nhost='s'\n", "desktop-manual-no-host", false},
  };
  for (const Row& row : rows) {
    testing::DesktopFolder folder;
    folder.variables["GSETTINGS_BACKEND"] = "keyfile";
    folder.write("config/glib-2.0/settings/keyfile", std::string("[system/proxy]\n") + row.keys);
    int found = 0;
    for (const ProxyFinding& finding : DesktopProxySettings(folder.options("gnome")).findings()) {
      if (finding.code == row.code) {
        ++found;
        EXPECT_NE(finding.variable.find("keyfile [system/proxy]"), std::string::npos)
            << finding.variable;
      }
    }
    EXPECT_EQ(found > 0, row.found) << row.code << " for " << row.keys;
  }
}

}  // namespace
}  // namespace foundation::httpproxy
