#include "selectors/common_proxy_selector.h"
#include "selectors/system_configuration.h"

#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "httpproxy/proxy_selector.h"
#include "selectors/environment_fixture.h"

#include "proxy_list_entries.h"

// g++ 12, optimising, inlines the index's scan into these tests and, for a literal host whose
// length it knows, warns about the eight-byte loads of a branch that such a host never reaches.
#pragma GCC diagnostic ignored "-Warray-bounds"

namespace foundation::httpproxy {
namespace {

const Proxy& kDirect = Proxy::NO_PROXY;

// Credentials of the first entry as "user:password", or "none".
std::string credentialsOf(const ProxyList& list) {
  if (list.empty() || !list.front().hasCredentials()) return "none";
  const ProxyCredentials* credentials = list.front().getCredentials();
  return credentials->getUsername() + ":" + credentials->getPassword();
}

using ReadProxyVariableTest = EnvironmentFixture;

TEST_F(ReadProxyVariableTest, ValuesAndTheProxiesTheyGive) {
  struct Case {
    std::string value;
    std::vector<Proxy> proxies;
    std::string credentials = "none";
  };
  const Case cases[] = {
      {"", {}},
      {"proxy1:800", {Proxy("proxy1", 800)}},
      {"http://proxy1", {Proxy("proxy1", 80)}},
      {"https://proxy1", {Proxy("proxy1", 443)}},
      {"ftp://proxy1", {Proxy("proxy1", 21)}},
      {"socks5://proxy1:900", {Proxy("proxy1", 900)}},
      {"proxy1:800/some/path?x=1", {Proxy("proxy1", 800)}},
      {"proxy1:800,proxy2:900", {Proxy("proxy1", 800)}},
      {"http://[::1]:3128/", {Proxy("[::1]", 3128)}},
      {":0", {kDirect}},
      {"http://:81", {Proxy("", 81)}},
      {"proxy1:0", {Proxy("proxy1", 0)}},
      {"proxy1:65535", {Proxy("proxy1", 65535)}},
      // Unusable: no port at all, a port out of range, a port that is no number.
      {"proxy1", {}},
      {"socks5://proxy1", {}},
      {"HTTP://proxy1", {}},
      {"proxy1:-1", {}},
      {"proxy1:65536", {}},
      {"proxy1:70000", {}},
      {"proxy1:-5", {}},
      {"proxy1:abc", {}},
      {"proxy1:99999999999", {}},
      {" proxy1:800", {Proxy(" proxy1", 800)}},
      // User information becomes credentials, percent-decoded.
      {"http://user1:secret@proxy1:800", {Proxy("proxy1", 800)}, "user1:secret"},
      {"http://user1@proxy1:800", {Proxy("proxy1", 800)}, "user1:"},
      {"http://@proxy1:800", {Proxy("proxy1", 800)}, ":"},
      {"http://us%40er:p%3Aw%2F%25d@proxy1", {Proxy("proxy1", 80)}, "us@er:p:w/%d"},
      {"http://u%zz:100%@proxy1", {Proxy("proxy1", 80)}, "u%zz:100%"},
      {"http://u:a:b@proxy1", {Proxy("proxy1", 80)}, "u:a:b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("value: " + c.value);
    set("http_proxy", c.value);
    const ProxyList proxies = readProxyVariable("http_proxy");
    EXPECT_EQ(entriesOf(proxies), c.proxies);
    EXPECT_EQ(credentialsOf(proxies), c.credentials);
    EXPECT_EQ(entriesOf(interpretProxyValue(c.value).proxies), c.proxies);
  }
}

TEST_F(ReadProxyVariableTest, UnderCgiHttpProxyIsNeverTaken) {
  set("REQUEST_METHOD", "GET");
  set("HTTP_PROXY", "attacker:666");
  EXPECT_TRUE(readProxyVariable("http_proxy").empty());
  EXPECT_TRUE(readProxyVariable("HTTP_PROXY").empty());
  set("HTTPS_PROXY", "proxy2:443");
  EXPECT_EQ(entriesOf(readProxyVariable("https_proxy")), std::vector<Proxy>{Proxy("proxy2", 443)});
  set("http_proxy", "proxy1:800");
  EXPECT_EQ(entriesOf(readProxyVariable("http_proxy")), std::vector<Proxy>{Proxy("proxy1", 800)});
}

TEST(InterpretProxyValueTest, SaysWhyAValueGivesNoProxy) {
  using Status = ProxyValue::Status;
  const std::pair<const char*, Status> cases[] = {
      {"", Status::Empty},
      {"proxy1:800", Status::Used},
      {"proxy1", Status::UnusablePort},
      {"proxy1:70000", Status::UnusablePort},
      {"proxy1:abc", Status::UnusablePort},
      {"proxy1:99999999999", Status::UnusablePort},
      {"http://alice:P@ssword:2024!@proxy.example:8080", Status::HostFromPassword},
      // A raw '/' or '#' ends the authority: the host is written before the stretch.
      {"http://alice:12/ss@proxy", Status::Used},
      {"alice:pw#x@proxy:80", Status::UnusablePort},
      {"http://proxy.test:3128/a@b", Status::Used},
      {"http://u:p@proxy.test:3128/x@y", Status::HostFromPassword},
      {"http://alice:p%40ss@proxy:80", Status::Used},
      {"a@b@proxy:81", Status::Used},
  };
  for (const auto& [value, status] : cases) {
    EXPECT_EQ(interpretProxyValue(value).status, status) << value;
  }
}

using ReadSystemConfigurationTest = EnvironmentFixture;

TEST_F(ReadSystemConfigurationTest, RecordsEveryLookupInOrder) {
  set("HTTP_PROXY", "proxy1:800");
  set("https_proxy", "");
  set("NO_PROXY", "a, b");
  const SystemConfiguration configuration = readSystemConfiguration();
  EXPECT_FALSE(configuration.underCgi);
  ASSERT_EQ(configuration.schemes.size(), 3u);
  const ProxyVariableReading& http = configuration.schemes[0];
  EXPECT_EQ(http.scheme, "http");
  ASSERT_EQ(http.lookups.size(), 2u);
  EXPECT_EQ(http.lookups[0].name, "http_proxy");
  EXPECT_EQ(http.lookups[0].value, std::nullopt);
  EXPECT_EQ(http.lookups[1].name, "HTTP_PROXY");
  EXPECT_EQ(http.lookups[1].value, "proxy1:800");
  EXPECT_EQ(http.value.status, ProxyValue::Status::Used);
  const ProxyVariableReading& https = configuration.schemes[1];
  EXPECT_EQ(https.scheme, "https");
  ASSERT_EQ(https.lookups.size(), 1u);
  EXPECT_EQ(https.lookups[0].value, "");
  EXPECT_EQ(https.value.status, ProxyValue::Status::Empty);
  EXPECT_EQ(configuration.schemes[2].scheme, "ftp");
  EXPECT_EQ(configuration.schemes[2].lookups.size(), 2u);
  EXPECT_EQ(configuration.bypassLookups.size(), 2u);
  ASSERT_EQ(configuration.bypassList.size(), 2u);
  EXPECT_EQ(configuration.bypassList[0], "a");
  EXPECT_EQ(configuration.bypassList[1], "b");
}

TEST_F(ReadSystemConfigurationTest, UnderCgiRecordsThatHttpProxyWasDistrusted) {
  set("REQUEST_METHOD", "POST");
  set("HTTP_PROXY", "attacker:666");
  SystemConfiguration configuration = readSystemConfiguration();
  EXPECT_TRUE(configuration.underCgi);
  const ProxyVariableReading& http = configuration.schemes[0];
  ASSERT_EQ(http.lookups.size(), 1u);
  EXPECT_EQ(http.lookups[0].name, "http_proxy");
  EXPECT_TRUE(http.upperCaseDistrusted);
  EXPECT_EQ(http.value.status, ProxyValue::Status::Empty);

  set("http_proxy", "proxy1:800");
  configuration = readSystemConfiguration();
  EXPECT_FALSE(configuration.schemes[0].upperCaseDistrusted);
  EXPECT_EQ(configuration.schemes[0].value.status, ProxyValue::Status::Used);
}

using SystemProxySelectorTest = EnvironmentFixture;

TEST_F(SystemProxySelectorTest, EmptyEnvironmentGoesDirectForEveryScheme) {
  const auto selector = systemProxySelector();
  for (const char* url : {"http://host1/", "https://host1/", "ftp://host1/", "", "host1:800"}) {
    EXPECT_EQ(entriesOf(selector->select(url)), std::vector<Proxy>{kDirect}) << url;
  }
}

TEST_F(SystemProxySelectorTest, EachSchemeUsesItsOwnVariable) {
  set("HTTP_PROXY", "proxy1:800");
  set("https_proxy", "proxy2:900");
  set("FTP_PROXY", "proxy3:21");
  const auto selector = systemProxySelector();
  const std::pair<const char*, std::vector<Proxy>> cases[] = {
      {"http://host1/page", {Proxy("proxy1", 800), kDirect}},
      {"https://host1/", {Proxy("proxy2", 900), kDirect}},
      {"ftp://host1/", {Proxy("proxy3", 21), kDirect}},
      {"HTTP://host1/page", {kDirect}},
      {"ws://host1/", {kDirect}},
      {"host1:800", {kDirect}},
      {"", {kDirect}},
      {"http://host1:abc/", {kDirect}},
      {"http://host1:99999999999/", {kDirect}},
      {"http://user1:pw@host1:81/x?y#z", {Proxy("proxy1", 800), kDirect}},
  };
  for (const auto& [url, expected] : cases)
    EXPECT_EQ(entriesOf(selector->select(url)), expected) << url;
}

TEST_F(SystemProxySelectorTest, LowerCaseVariablesWinAndEmptyOnesEndTheLookup) {
  set("http_proxy", "proxy1:800");
  set("HTTP_PROXY", "proxy2:900");
  set("https_proxy", "");
  set("HTTPS_PROXY", "proxy2:900");
  const auto selector = systemProxySelector();
  EXPECT_EQ(entriesOf(selector->select("http://h/")),
            (std::vector<Proxy>{Proxy("proxy1", 800), kDirect}));
  EXPECT_EQ(entriesOf(selector->select("https://h/")), std::vector<Proxy>{kDirect});
}

TEST_F(SystemProxySelectorTest, AnUnusableValueLeavesTheOtherSchemesAlone) {
  set("http_proxy", "proxy1:abc");
  set("https_proxy", "proxy2:900");
  set("ftp_proxy", "proxy3");
  const auto selector = systemProxySelector();
  EXPECT_EQ(entriesOf(selector->select("http://h/")), std::vector<Proxy>{kDirect});
  EXPECT_EQ(entriesOf(selector->select("https://h/")),
            (std::vector<Proxy>{Proxy("proxy2", 900), kDirect}));
  EXPECT_EQ(entriesOf(selector->select("ftp://h/")), std::vector<Proxy>{kDirect});
}

TEST_F(SystemProxySelectorTest, UnderCgiHttpProxyIsNotTrusted) {
  set("REQUEST_METHOD", "GET");
  set("HTTP_PROXY", "attacker:666");
  set("HTTPS_PROXY", "proxy2:900");
  auto selector = systemProxySelector();
  EXPECT_EQ(entriesOf(selector->select("http://h/")), std::vector<Proxy>{kDirect});
  EXPECT_EQ(entriesOf(selector->select("https://h/")),
            (std::vector<Proxy>{Proxy("proxy2", 900), kDirect}));

  set("http_proxy", "proxy1:800");
  selector = systemProxySelector();
  EXPECT_EQ(entriesOf(selector->select("http://h/")),
            (std::vector<Proxy>{Proxy("proxy1", 800), kDirect}));

  set("REQUEST_METHOD", "");  // set, even if empty: still a CGI request
  unset("http_proxy");
  EXPECT_EQ(entriesOf(systemProxySelector()->select("http://h/")), std::vector<Proxy>{kDirect});

  unset("REQUEST_METHOD");
  EXPECT_EQ(entriesOf(systemProxySelector()->select("http://h/")),
            (std::vector<Proxy>{Proxy("attacker", 666), kDirect}));
}

TEST_F(SystemProxySelectorTest, BypassedHostsGoDirectWhateverTheScheme) {
  set("http_proxy", "proxy1:800");
  set("ftp_proxy", "proxy3:21");
  set("no_proxy", " host2 , .intra.example,[::1]");
  const auto selector = systemProxySelector();
  const std::pair<const char*, std::vector<Proxy>> cases[] = {
      {"ftp://host2/", {kDirect}},
      {"http://host2:8080/", {kDirect}},
      {"http://user1@host2/", {kDirect}},
      {"http://web.intra.example/", {kDirect}},
      {"http://[::1]:81/", {kDirect}},
      {"http://intra.example/", {Proxy("proxy1", 800), kDirect}},
      {"http://HOST2/", {Proxy("proxy1", 800), kDirect}},
      {"http://host2.other/", {Proxy("proxy1", 800), kDirect}},
  };
  for (const auto& [url, expected] : cases)
    EXPECT_EQ(entriesOf(selector->select(url)), expected) << url;

  set("no_proxy", "*");
  const auto all = systemProxySelector();
  for (const char* url : {"http://a/", "", "ftp://b/", "http://c:abc/"}) {
    EXPECT_EQ(entriesOf(all->select(url)), std::vector<Proxy>{kDirect}) << url;
  }
}

TEST_F(SystemProxySelectorTest, AnswersCarryCredentialsAndShareNothing) {
  set("http_proxy", "http://user1:secret@proxy1:800");
  auto selector = systemProxySelector();
  ProxyList answer = selector->select("http://h/");
  selector.reset();
  EXPECT_EQ(credentialsOf(answer), "user1:secret");
  answer.append(Proxy("extra", 1));
  EXPECT_EQ(entriesOf(systemProxySelector()->select("http://h/")),
            (std::vector<Proxy>{Proxy("proxy1", 800), kDirect}));
}

TEST_F(SystemProxySelectorTest, IsASnapshotOfTheEnvironment) {
  set("http_proxy", "proxy1:800");
  const auto first = systemProxySelector();
  set("http_proxy", "proxy2:900");
  set("no_proxy", "h");
  const auto second = systemProxySelector();
  EXPECT_EQ(entriesOf(first->select("http://h/")),
            (std::vector<Proxy>{Proxy("proxy1", 800), kDirect}));
  EXPECT_EQ(entriesOf(second->select("http://h/")), std::vector<Proxy>{kDirect});
  EXPECT_EQ(entriesOf(second->select("http://g/")),
            (std::vector<Proxy>{Proxy("proxy2", 900), kDirect}));
}

TEST_F(SystemProxySelectorTest, StoredDirectProxyIsNotDeduplicated) {
  set("http_proxy", ":0");
  EXPECT_EQ(entriesOf(systemProxySelector()->select("http://h/")),
            (std::vector<Proxy>{kDirect, kDirect}));
}

TEST(CommonProxySelectorTest, IsBypassedUsesItsOwnList) {
  const CommonProxySelector selector({}, {".example", "host1"});
  EXPECT_TRUE(selector.isBypassed("a.example"));
  EXPECT_TRUE(selector.isBypassed("host1"));
  EXPECT_FALSE(selector.isBypassed("example"));
  EXPECT_FALSE(selector.isBypassed(""));
}

// Schemes are compared exactly, whatever their length or bytes: "http" and "https" take a path of
// their own, and a scheme that differs from another only in a trailing NUL or in its ninth byte
// must still differ.
TEST(CommonProxySelectorTest, MatchesTheUrlSchemeExactly) {
  using namespace std::string_literals;
  std::map<std::string, ProxyList> proxies;
  const std::string schemes[] = {"h",   "http", "https", "svn+ssh", "chrome-ex", "chrome-extension",
                                 "x\0"s};
  for (std::size_t i = 0; i < std::size(schemes); ++i) {
    proxies[schemes[i]] = ProxyList(Proxy("p" + std::to_string(i), 1));
  }
  const CommonProxySelector selector(proxies, {});
  for (std::size_t i = 0; i < std::size(schemes); ++i) {
    for (const std::string& rest : {"://host/"s, "://h"s}) {
      EXPECT_EQ(entriesOf(selector.select(schemes[i] + rest)),
                (std::vector<Proxy>{Proxy("p" + std::to_string(i), 1), kDirect}))
          << schemes[i] + rest;
    }
  }
  for (const std::string& url : {"http\0://host/"s, "x://host/"s, "chrome-exte://host/"s,
                                 "chrome-extensioN://host/"s, "HTTP://host/"s, "://host/"s}) {
    EXPECT_EQ(entriesOf(selector.select(url)), std::vector<Proxy>{kDirect}) << url;
  }
}

TEST_F(SystemProxySelectorTest, OneSelectorServesManyThreadsAtOnce) {
  set("http_proxy", "http://user1:secret@proxy1:800");
  set("no_proxy", ".intra.example");
  const auto selector = compositeProxySelector(
      {environmentVariableOverrideProxySelector([](const std::string& name) {
         return name == "QX_PROXY_HOST" ? "override" : name == "QX_PROXY_PORT" ? "81" : "";
       }),
       systemProxySelector()});
  const std::vector<Proxy> proxied{Proxy("override", 81), Proxy("proxy1", 800), kDirect};
  const std::vector<Proxy> bypassed{Proxy("override", 81), kDirect};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        const bool bypass = (i + t) % 2 == 0;
        const ProxyList answer =
            selector->select(bypass ? "http://web.intra.example/" : "http://example.com/");
        if (entriesOf(answer) != (bypass ? bypassed : proxied)) ++wrong;
        if (!bypass && credentialsOf(ProxyList{*std::next(answer.begin())}) != "user1:secret") {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace foundation::httpproxy
