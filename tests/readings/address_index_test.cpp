#include "readings/address_index.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "readings/address.h"

namespace foundation::httpproxy::readings {
namespace {

// The plain reference: every range and address tried in turn.
bool scanned(const std::vector<IpRange>& ranges,
             const std::vector<std::pair<IpAddress, std::string>>& addresses,
             const IpAddress& address, const std::string& port) {
  for (const IpRange& range : ranges) {
    if (range.contains(address)) return true;
  }
  for (const auto& [entry, entryPort] : addresses) {
    if (entry == address && (entryPort.empty() || entryPort == port)) return true;
  }
  return false;
}

// Whether the entry `text`, written alone in the index's forms, matches `address` at `port`.
bool matchesAlone(const std::string& text, const IpAddress& address, const std::string& port) {
  if (const std::optional<IpRange> range = parseIpRange(text)) return range->contains(address);
  std::string written = text;
  std::string writtenPort;
  const std::size_t close = text.find(']');
  if (close != std::string::npos) {
    written = text.substr(1, close - 1);
    writtenPort = text.substr(close + 2);
  } else if (text.find(':') == text.rfind(':') && text.find(':') != std::string::npos) {
    written = text.substr(0, text.find(':'));
    writtenPort = text.substr(text.find(':') + 1);
  }
  const std::optional<IpAddress> held = parseIp(written);
  return held && *held == address && (writtenPort.empty() || writtenPort == port);
}

// Addresses from a small space, so that ranges, addresses and hosts meet often: both families,
// IPv4 also in its IPv6-mapped spelling, prefixes of every length.
TEST(AddressIndexTest, AnswersAsTheScanOnRandomLists) {
  std::mt19937 random(20270103);
  const auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  bool wide = false;  // addresses from a larger space, for the long lists
  const auto address = [&] {
    std::string text;
    if (pick(2) == 0) {
      text = "10." + std::to_string(pick(4)) + "." + std::to_string(pick(4)) + "." +
             std::to_string(wide ? pick(256) : pick(4));
      if (pick(5) == 0) text = "::ffff:" + text;
    } else {
      text = "2001:db8:" + std::to_string(pick(3)) +
             "::" + std::to_string(wide ? pick(9999) : pick(4));
    }
    return text;
  };
  for (int round = 0; round < 300; ++round) {
    wide = round % 8 == 0;
    std::vector<IpRange> ranges;
    std::vector<std::pair<IpAddress, std::string>> addresses;
    // Some lists long enough that each group's bases are spread over slots.
    const unsigned count = round % 4 == 0 ? 200 + pick(400) : pick(40);
    for (unsigned i = 0; i < count; ++i) {
      const std::string base = address();
      const bool v6 = base.find(':') != std::string::npos;
      if (pick(3) == 0) {
        addresses.emplace_back(*parseIp(base), pick(2) == 0 ? "" : std::to_string(80 + pick(2)));
        continue;
      }
      // The long lists hold few prefix lengths, as real ones do, so that each group is long.
      unsigned bits = v6 ? pick(129) : pick(33);
      if (round % 4 == 0) bits = v6 ? 112 + 16 * pick(2) : 24 + 8 * pick(2);
      if (const std::optional<IpRange> range = parseIpRange(base + "/" + std::to_string(bits))) {
        ranges.push_back(*range);
      }
    }
    const AddressIndex index(ranges, addresses);
    for (int host = 0; host < 50; ++host) {
      // A third of the hosts within a range of the list and a third its addresses, which a wide
      // space seldom meets by chance.
      const unsigned from = pick(3);
      const IpAddress tried = from == 0 && !ranges.empty()
                                  ? ranges[pick(static_cast<unsigned>(ranges.size()))].base
                              : from == 1 && !addresses.empty()
                                  ? addresses[pick(static_cast<unsigned>(addresses.size()))].first
                                  : *parseIp(address());
      const std::string port = std::to_string(80 + pick(2));
      const bool matched = scanned(ranges, addresses, tried, port);
      ASSERT_EQ(index.matches(tried, port), matched) << "round " << round;
      // The entry found matches by itself.
      const std::optional<std::string> found = index.find(tried, port);
      ASSERT_EQ(found.has_value(), matched) << "round " << round;
      if (found) {
        EXPECT_TRUE(matchesAlone(*found, tried, port)) << *found;
      }
    }
  }
}

TEST(AddressIndexTest, RangesAndAddresses) {
  const AddressIndex index({*parseIpRange("10.0.0.0/8"), *parseIpRange("2001:db8::/32")},
                           {{*parseIp("192.0.2.1"), ""}, {*parseIp("192.0.2.2"), "8080"}});
  EXPECT_TRUE(index.matches(*parseIp("10.255.0.1")));
  EXPECT_TRUE(index.matches(*parseIp("::ffff:10.1.2.3")));  // the same address
  EXPECT_FALSE(index.matches(*parseIp("11.0.0.1")));
  EXPECT_TRUE(index.matches(*parseIp("2001:db8:ffff::1")));
  EXPECT_FALSE(index.matches(*parseIp("2001:db9::1")));
  EXPECT_TRUE(index.matches(*parseIp("192.0.2.1"), "443"));
  EXPECT_TRUE(index.matches(*parseIp("192.0.2.2"), "8080"));
  EXPECT_FALSE(index.matches(*parseIp("192.0.2.2"), "80"));
  EXPECT_EQ(index.find(*parseIp("10.255.0.1")), "10.0.0.0/8");
  EXPECT_EQ(index.find(*parseIp("2001:db8:ffff::1")), "2001:db8::/32");
  EXPECT_EQ(index.find(*parseIp("192.0.2.1"), "443"), "192.0.2.1");
  EXPECT_EQ(index.find(*parseIp("192.0.2.2"), "8080"), "192.0.2.2:8080");
  EXPECT_EQ(index.find(*parseIp("192.0.2.2"), "80"), std::nullopt);
  EXPECT_EQ(AddressIndex({}, {{*parseIp("::1"), "80"}}).find(*parseIp("::1"), "80"), "[::1]:80");
  EXPECT_TRUE(AddressIndex().empty());
  EXPECT_FALSE(AddressIndex().matches(*parseIp("10.0.0.1")));
}

}  // namespace
}  // namespace foundation::httpproxy::readings
