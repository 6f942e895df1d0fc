#include "desktop/kde.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "desktop/desktop_fixture.h"
#include "desktop/kconfig.h"
#include "httpproxy/desktop.h"

namespace foundation::httpproxy {
namespace {

using testing::answerText;
using testing::DesktopFolder;

struct Case {
  const char* name;
  const char* settings;  // [Proxy Settings] of the user's kioslaverc
  std::vector<std::pair<const char*, const char*>> answers;
};

TEST(Kde, AnswersAsKProtocolManagerDoes) {
  const std::vector<Case> cases = {
      {"none", "ProxyType=0\nhttpProxy=http://p 3128\n", {{"http://example.com/", "DIRECT"}}},
      {"manual: the scheme's proxy, written host port",
       "ProxyType=1\nhttpProxy=http://p 3128\n",
       {{"http://example.com/", "PROXY p:3128"},
        {"https://example.com/", "DIRECT"},
        {"webdav://example.com/", "PROXY p:3128"},
        {"HTTP://example.com/", "PROXY p:3128"}}},
      {"socks comes after the scheme's proxy, and ends the answer",
       "ProxyType=1\nhttpProxy=http://p:3128\nsocksProxy=socks5://s 1080\n",
       {{"http://example.com/", "PROXY p:3128"}, {"https://example.com/", "NONE"}}},
      {"a value whose last word is not a port is cleared",
       "ProxyType=1\nhttpProxy=http://p port\n",
       {{"http://example.com/", "DIRECT"}}},
      {"no port: 65535, as KIO dials it; https and scheme-less proxies are not spoken",
       "ProxyType=1\nhttpProxy=http://p\nhttpsProxy=https://s:443\nftpProxy=f:21\n",
       {{"http://example.com/", "PROXY p:65535"},
        {"https://example.com/", "NONE"},
        {"ftp://example.com/", "NONE"}}},
      {"an entry QUrl refuses ends the answer: an unbracketed IPv6 host, a port past 65535",
       "ProxyType=1\nhttpProxy=http://::1:3128\nhttpsProxy=http://p:99999\n"
       "ftpProxy=http://[::1]:21\n",
       {{"http://example.com/", "NONE"},
        {"https://example.com/", "NONE"},
        {"ftp://example.com/", "PROXY [::1]:21"}}},
      {"the environment's value is taken as it is written: a blank in it makes no QUrl",
       "ProxyType=4\nhttpProxy=MY_BLANK\n",
       {{"http://example.com/", "NONE"}}},
      {"NoProxyFor: raw suffixes, <local>, ports",
       "ProxyType=1\nhttpProxy=http://p:1\nNoProxyFor=example.com, .example.org,*.star.example "
       "<local>,host.example:8080\n",
       {{"http://notexample.com/", "DIRECT"},
        {"http://example.com/", "DIRECT"},
        {"http://example.org/", "PROXY p:1"},
        {"http://www.example.org/", "DIRECT"},
        {"http://a.star.example/", "PROXY p:1"},
        {"http://intranet/", "DIRECT"},
        {"http://[::1]/", "DIRECT"},
        {"http://host.example/", "PROXY p:1"},
        {"http://host.example:8080/", "DIRECT"},
        {"http://EXAMPLE.COM/", "DIRECT"}}},
      {"ReversedException: only the listed hosts are proxied",
       "ProxyType=1\nhttpProxy=http://p:1\nNoProxyFor=.corp.example\nReversedException=true\n",
       {{"http://a.corp.example/", "PROXY p:1"}, {"http://example.com/", "DIRECT"}}},
      {"ReversedException counts in manual mode only",
       "ProxyType=4\nhttpProxy=MY_HTTP\nNoProxyFor=MY_NO\nReversedException=true\n",
       {{"http://a.corp.example/", "DIRECT"}, {"http://example.com/", "PROXY env:3128"}}},
      {"the environment mode appends socks:// even for a variable that is not set",
       "ProxyType=4\nhttpProxy=MY_HTTP\nsocksProxy=UNSET_SOCKS\n",
       {{"http://example.com/", "PROXY env:3128"}, {"https://example.com/", "NONE"}}},
      {"address ranges match hosts written as addresses",
       "ProxyType=1\nhttpProxy=http://p:1\nNoProxyFor=10.0.0.0/8, 192.168\n",
       {{"http://10.1.2.3/", "DIRECT"},
        {"http://192.168.7.7/", "DIRECT"},
        {"http://11.1.2.3/", "PROXY p:1"},
        {"http://ten.example/", "PROXY p:1"}}},
      {"PAC without a script proposes nothing for http and ftp, DIRECT for the rest",
       "ProxyType=2\nProxy Config Script=http://wpad/p.pac\n",
       {{"http://example.com/", "NONE"}, {"gopher://example.com/", "DIRECT"}}},
      {"WPAD is never done", "ProxyType=3\n", {{"https://example.com/", "NONE"}}},
      {"an unknown type goes direct",
       "ProxyType=9\nhttpProxy=http://p:1\n",
       {{"http://example.com/", "DIRECT"}}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    DesktopFolder folder;
    folder.variables["MY_HTTP"] = " http://env:3128 ";
    folder.variables["MY_NO"] = "corp.example";
    folder.variables["MY_BLANK"] = "http://proxy.example 8080";
    folder.write("config/kioslaverc", std::string("[Proxy Settings]\n") + test.settings);
    const auto selector = desktopProxySelector(folder.options("kde"));
    for (const auto& [url, expected] : test.answers) {
      EXPECT_EQ(answerText(selector->select(url)), expected) << url;
    }
  }
}

TEST(Kde, CredentialsComeFromTheValueAndAreNeverShown) {
  DesktopFolder folder;
  folder.write("config/kioslaverc",
               "[Proxy Settings]\nProxyType=1\nhttpProxy=http://al%40ice:se\\scret@p 3128\n");
  const DesktopProxySettings settings(folder.options("kde-5.103"));
  const ProxyList answer = settings.selector()->select("http://example.com/");
  ASSERT_EQ(answer.size(), 1u);
  ASSERT_TRUE(answer[0].hasCredentials());
  EXPECT_EQ(answer[0].getCredentials()->getUsername(), "al@ice");
  EXPECT_EQ(answer[0].getCredentials()->getPassword(), "se cret");
  for (const DesktopValue& value : settings.settings().values) {
    EXPECT_EQ(value.value.find("cret"), std::string::npos) << value.key;
  }
  EXPECT_EQ(settings.settings().desktop, "kde-5.103");
}

TEST(Kde, TheUsersFileLiesOverTheSystemsKeyByKeyUnlessImmutable) {
  DesktopFolder folder;
  folder.variables["XDG_CONFIG_DIRS"] = folder.path("high") + ":" + folder.path("low");
  folder.write("low/kioslaverc",
               "[Proxy Settings]\nProxyType=1\nhttpProxy=http://low:1\n"
               "httpsProxy[$i]=http://locked:2\n");
  folder.write("high/kioslaverc", "[Proxy Settings]\nhttpProxy=http://high:1\n");
  folder.write("config/kioslaverc",
               "[Proxy Settings]\nhttpsProxy=http://user:3\nftpProxy=http://f:4\n");
  auto selector = desktopProxySelector(folder.options("kde"));
  EXPECT_EQ(answerText(selector->select("http://e/")), "PROXY high:1");
  EXPECT_EQ(answerText(selector->select("https://e/")), "PROXY locked:2");
  EXPECT_EQ(answerText(selector->select("ftp://e/")), "PROXY f:4");
  folder.write("low/kioslaverc", "[Proxy Settings][$i]\nProxyType=0\n");
  EXPECT_EQ(answerText(desktopProxySelector(folder.options("kde"))->select("ftp://e/")), "DIRECT");
}

TEST(Kde, AResolverLetsNamesMeetAddressRanges) {
  DesktopFolder folder;
  folder.write("config/kioslaverc",
               "[Proxy Settings]\nProxyType=1\nhttpProxy=http://p:1\nNoProxyFor=10.0.0.0/8\n");
  DesktopOptions options = folder.options("kde");
  options.resolver = [](const std::string& name) {
    return name == "inside.example" ? std::vector<std::string>{"10.2.3.4", "1.1.1.1"}
                                    : std::vector<std::string>{"1.1.1.1"};
  };
  const auto selector = desktopProxySelector(options);
  EXPECT_EQ(answerText(selector->select("http://inside.example/")), "DIRECT");
  EXPECT_EQ(answerText(selector->select("http://outside.example/")), "PROXY p:1");
}

TEST(KdeRevmatch, IsARawSuffixMatchOverTheList) {
  struct Row {
    const char* host;
    const char* list;
    const char* matched;  // nullptr: none
  };
  const Row rows[] = {
      {"notexample.com", "example.com", "example.com"},
      {"example.org", ".example.org", nullptr},
      {"a.b", "x, ,b", "b"},
      {"b", "b,", nullptr},  // a trailing separator skips the entry before it
      {"ab", "c ab", "ab"},
      {"", "a", nullptr},
      {"h", "", nullptr},
      // The host used up inside a longer entry ends the comparison for the whole list.
      {"example.com", "example.com,a.b.example.com", nullptr},
      {"example.com", "a.b.example.com,example.com", "example.com"},
      {"example.org", "org .example.org", nullptr},
      {"site.example", "http://site.example", "http://site.example"},
      {"site.example", "example, http://site.example ,x", "http://site.example"},
      {"www.site.example", "http://site.example", nullptr},
  };
  for (const Row& row : rows) {
    const std::optional<std::string> found = desktop::kdeRevmatch(row.host, row.list);
    if (row.matched == nullptr) {
      EXPECT_FALSE(found) << row.host << " in " << row.list;
    } else {
      EXPECT_EQ(found.value_or("(none)"), row.matched) << row.host << " in " << row.list;
    }
  }
}

TEST(KConfigSyntax, EscapesGroupsAndOptions) {
  desktop::KConfig config;
  config.layer(
      "# comment\n  [Proxy Settings]  \n a = \\sx\\ty\\x41\\;\\q  \nb[de]=german\n"
      "c[$d]=\n[Other][$i]\nd=1\n",
      "one");
  config.layer("[Proxy Settings]\nc=2\n[Other]\nd=2\n", "two");
  const auto& proxy = config.group("Proxy Settings");
  EXPECT_EQ(proxy.at("a").value, " x\tyA\\;\\q");
  EXPECT_EQ(proxy.count("b"), 0u);
  EXPECT_EQ(proxy.at("c").value, "2");
  EXPECT_EQ(proxy.at("c").file, "two");
  EXPECT_EQ(config.group("Other").at("d").value, "1");
  EXPECT_TRUE(config.group("Missing").empty());
}

}  // namespace
}  // namespace foundation::httpproxy
