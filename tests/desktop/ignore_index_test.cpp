#include "desktop/ignore_index.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "desktop/kde.h"

namespace foundation::httpproxy::desktop {
namespace {

std::optional<HostAddress> addressOf(const std::string& host) {
  HostAddress address;
  if (::inet_pton(AF_INET, host.c_str(), address.bytes.data()) == 1) return address;
  address.v6 = true;
  if (::inet_pton(AF_INET6, host.c_str(), address.bytes.data()) == 1) return address;
  return std::nullopt;
}

// The index finds the entry the resolver's loop finds, on random lists and hosts built from
// pieces that reach each rule: ranges of several lengths, names with and without ports, wildcard
// and dot prefixes, letter case, and the empty names that end the loop; lists of a few entries,
// which are scanned, and longer ones, which are indexed.
TEST(GnomeIgnoreIndex, AgreesWithTheResolversLoop) {
  const char* const pieces[] = {"a.example",   "*.example", ".b.example", "A.Example:80",
                                "b.example:8", "example",   "10.0.0.0/8", "10.1.0.0/16",
                                "10.1.2.3",    "::1",       "fe80::/10",  "[::2]:80",
                                "*.",          "",          "x:y",        "10.0.0.0/33",
                                "c.a.example", "EXAMPLE:0"};
  const char* const hosts[] = {
      "a.example", "A.EXAMPLE", "x.a.example", "b.example", "example",     "xexample", "10.1.2.3",
      "10.9.9.9",  "::1",       "fe80::7",     "::2",       "c.a.example", "",         "11.0.0.1"};
  std::mt19937 random(46);
  for (int round = 0; round < 4000; ++round) {
    std::vector<std::string> list;
    const int size = static_cast<int>(random() % 20);
    for (int i = 0; i < size; ++i) list.emplace_back(pieces[random() % std::size(pieces)]);
    const std::vector<GnomeIgnoreEntry> entries = parseIgnoreHosts(list);
    const GnomeIgnoreIndex index(entries);
    for (const char* host : hosts) {
      for (const unsigned port : {0u, 8u, 80u}) {
        const std::optional<HostAddress> address = addressOf(host);
        ASSERT_EQ(index.find(host, port, address), gnomeIgnoredBy(entries, host, port, address))
            << "round " << round << " host " << host << " port " << port;
      }
    }
  }
}

// The same for KDE's lists, scanned when they hold a few entries and indexed when they hold more.
TEST(KdeSuffixIndex, AgreesWithRevmatch) {
  const char alphabet[] = {'a', 'b', '.', ',', ' ', ':', '1', '/'};
  std::mt19937 random(46);
  for (int round = 0; round < 20000; ++round) {
    std::string list;
    for (std::size_t i = random() % 40; i > 0; --i)
      list += alphabet[random() % std::size(alphabet)];
    std::string host;
    for (std::size_t i = random() % 6; i > 0; --i) host += alphabet[random() % 3];
    const KdeSuffixIndex index(list);
    ASSERT_EQ(index.find(host), kdeRevmatch(host, list))
        << "host \"" << host << "\" list \"" << list << "\"";
  }
}

}  // namespace
}  // namespace foundation::httpproxy::desktop
