// Each desktop selector's select() takes a way of its own, which builds no explanation: it answers
// as decide(), the plain steps, on random settings and URLs built from pieces that reach each
// rule of the URL split, the bypass lists (a few entries and many) and the answers.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "desktop/gnome.h"
#include "desktop/kde.h"
#include "httpproxy/proxy_selector.h"

namespace foundation::httpproxy::desktop {
namespace {

template <std::size_t N>
const char* pick(std::mt19937& random, const char* const (&pieces)[N]) {
  return pieces[random() % N];
}

std::string randomUrl(std::mt19937& random) {
  const char* const schemes[] = {"http",   "HTTP",    "https", "HttpS", "ftp", "socks",
                                 "webdav", "webdavs", "x-y",   "1a",    ""};
  const char* const separators[] = {"://", "://", "://", ":", "//"};
  const char* const userInfo[] = {"", "", "u:p@", "%zz@", "a@b@"};
  const char* const hosts[] = {
      "a.example", "A.EXAMPLE",         "x.a.example",      "example", "intranet", "10.1.2.3",
      "[::1]",     "[::ffff:10.1.2.3]", "[fe80::1%25eth0]", "x%41y",   "%zz",      "",
      "[::1",      "b.example",         "notexample"};
  const char* const ports[] = {"", "", ":80", ":8", ":", ":99999", ":x", ":0080"};
  const char* const paths[] = {"", "/p", "?q", "#f", "/%zz", "/%41"};
  std::string url = std::string(pick(random, schemes)) + pick(random, separators) +
                    pick(random, userInfo) + pick(random, hosts) + pick(random, ports) +
                    pick(random, paths);
  if (random() % 16 == 0) url.insert(random() % (url.size() + 1), 1, '\0');
  return url;
}

// A PAC selector's stand-in, whose answer tells it apart.
class Scripted final : public ProxySelector {
 public:
  [[nodiscard]] ProxyList select(const std::string&) const override {
    return ProxyList{Proxy("pac.example", 8000)};
  }
};

TEST(GnomeSelect, AnswersAsDecide) {
  const char* const modes[] = {"none", "manual", "manual", "auto"};
  const char* const proxyHosts[] = {"", "proxy.example", "::1", "[::1]", "p@q", "10.0.0.1"};
  const char* const ignored[] = {"a.example",   "*.example",  ".b.example", "A.Example:80",
                                 "example:8",   "10.0.0.0/8", "::1",        "fe80::/10",
                                 "[::2]:80",    "*.",         "intranet",   "x:y",
                                 "c.a.example", "10.1.2.3"};
  std::mt19937 random(46);
  for (int round = 0; round < 3000; ++round) {
    GnomeReading reading;
    reading.version = random() % 2 ? GnomeVersion::V2_74 : GnomeVersion::V2_80;
    reading.mode = pick(random, modes);
    for (GnomeEndpoint* endpoint : {&reading.http, &reading.https, &reading.ftp, &reading.socks}) {
      endpoint->host = pick(random, proxyHosts);
      endpoint->port = static_cast<int>(random() % 3) * 1000;
    }
    reading.useSameProxy = random() % 2;
    reading.useAuthentication = random() % 2;
    reading.user = "u";
    reading.password = "p w";
    for (std::size_t i = random() % 16; i > 0; --i)
      reading.ignoreHosts.push_back(pick(random, ignored));
    const GnomeSelector selector(reading, random() % 2 ? std::make_shared<Scripted>() : nullptr);
    for (int each = 0; each < 20; ++each) {
      const std::string url = randomUrl(random);
      ASSERT_EQ(selector.select(url), selector.decide(url, true).answer)
          << "round " << round << " url " << url;
    }
  }
}

TEST(KdeSelect, AnswersAsDecide) {
  const int types[] = {0, 1, 1, 4, 2, 3, 7};
  const char* const values[] = {
      "", "http://proxy.example:3128", "http://u:p@p", "https://s", "socks://s:1", "p:1"};
  const char* const schemes[] = {"http", "https", "ftp", "socks", "webdav"};
  const char* const entries[] = {"a.example",  ".example",    "<local>", "a.example:80", "example",
                                 "10.0.0.0/8", "b.example:8", "x",       ".a.example",   ""};
  std::mt19937 random(46);
  for (int round = 0; round < 3000; ++round) {
    KdeReading reading;
    reading.version = random() % 2 ? KdeVersion::V5_103 : KdeVersion::V5_116;
    reading.proxyType = types[random() % std::size(types)];
    for (const char* scheme : schemes) {
      if (random() % 3) reading.proxies[scheme] = pick(random, values);
    }
    for (std::size_t i = random() % 16; i > 0; --i) {
      if (!reading.noProxyForText.empty()) reading.noProxyForText += random() % 3 ? "," : " ";
      reading.noProxyForText += pick(random, entries);
    }
    if (random() % 8 == 0) reading.noProxyForText += ",";
    reading.reversedException = random() % 4 == 0;
    reading.socksNamed = random() % 4 == 0;
    const KdeSelector selector(reading, random() % 2 ? std::make_shared<Scripted>() : nullptr,
                               nullptr);
    for (int each = 0; each < 20; ++each) {
      const std::string url = randomUrl(random);
      ASSERT_EQ(selector.select(url), selector.decide(url, true).answer)
          << "round " << round << " url " << url << " list " << reading.noProxyForText;
    }
  }
}

}  // namespace
}  // namespace foundation::httpproxy::desktop
