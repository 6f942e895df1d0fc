#include "readings/address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace foundation::httpproxy::readings {
namespace {

TEST(AddressTest, ParsesTheTextsGoAccepts) {
  const std::pair<const char*, bool> cases[] = {
      {"192.0.2.1", true},
      {"0.0.0.0", true},
      {"255.255.255.255", true},
      {"256.0.0.1", false},
      {"01.2.3.4", false},
      {"1.2.3", false},
      {"1.2.3.4.5", false},
      {"1.2.3.4 ", false},
      {"::", true},
      {"::1", true},
      {"2001:db8::1", true},
      {"1:2:3:4:5:6:7:8", true},
      {"1:2:3:4:5:6:7:8:9", false},
      {"1::2::3", false},
      {"12345::", false},
      {"::ffff:192.0.2.1", true},
      {"1:2:3:4:5:6:1.2.3.4", true},
      {"1:2:3:4:5:6:7:1.2.3.4", false},
      {"[::1]", false},
      {"fe80::1%eth0", false},
      {"", false},
      {"localhost", false},
      {"1:2:3:4:5:6:7::", true},
      {"1:2:3:4:5:6:7:8::", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(parseIp(text).has_value(), valid) << text;
  // Both spellings of an IPv4 address are one address; loopback is 127/8 and ::1.
  EXPECT_EQ(*parseIp("192.0.2.1"), *parseIp("::ffff:192.0.2.1"));
  EXPECT_TRUE(parseIp("127.9.9.9")->isLoopback());
  EXPECT_TRUE(parseIp("::1")->isLoopback());
  EXPECT_FALSE(parseIp("::2")->isLoopback());
  EXPECT_FALSE(parseIp("128.0.0.1")->isLoopback());
}

TEST(AddressTest, RangesContainTheirKindOfAddressOnly) {
  struct Case {
    const char* range;
    const char* address;
    bool contained;
  };
  const Case cases[] = {
      {"10.0.0.0/8", "10.255.1.2", true},
      {"10.0.0.0/8", "11.0.0.1", false},
      {"172.16.0.0/12", "172.31.255.255", true},
      {"172.16.0.0/12", "172.32.0.0", false},
      {"10.0.0.0/8", "::ffff:10.1.2.3", true},  // the IPv4 address in IPv6 spelling
      {"0.0.0.0/0", "203.0.113.7", true},
      {"0.0.0.0/0", "2001:db8::1", false},
      {"2001:db8::/32", "2001:db8:ffff::1", true},
      {"2001:db8::/32", "2001:db9::1", false},
      {"::/0", "10.1.2.3", false},  // an IPv6 range holds no IPv4 address
      {"fe80::/10", "febf::1", true},
      {"fe80::/10", "fec0::1", false},
      {"10.1.2.3/32", "10.1.2.3", true},
      {"10.0.0.0/08", "10.1.2.3", true},  // dtoi() takes leading zeros, as Go does
      {"10.0.0.0/00008", "11.1.2.3", false},
  };
  for (const Case& c : cases) {
    const std::optional<IpRange> range = parseIpRange(c.range);
    ASSERT_TRUE(range.has_value()) << c.range;
    EXPECT_EQ(range->contains(*parseIp(c.address)), c.contained) << c.range << " " << c.address;
  }
  for (const char* refused : {"10.0.0.0/33", "::/129", "10.0.0.0/", "10.0.0.0/+8", "10.0.0.0",
                              "host/8", "10.0.0.0/-1", "[::1]/128", "10.0.0.0/16777216"}) {
    EXPECT_FALSE(parseIpRange(refused).has_value()) << refused;
  }
}

// Go 1.19 took IPv6 groups of any length while their value fits 16 bits; netip takes four
// digits at most.
TEST(AddressTest, LongHexGroupsAsGo119ReadThem) {
  EXPECT_EQ(parseIp("2001:00db8::1", HexGroups::LeadingZeros), parseIp("2001:db8::1"));
  EXPECT_FALSE(parseIp("2001:00db8::1").has_value());
  EXPECT_FALSE(parseIp("2001:10000::1", HexGroups::LeadingZeros).has_value());
  EXPECT_TRUE(parseIpRange("2001:00db8::/32", HexGroups::LeadingZeros).has_value());
  EXPECT_FALSE(parseIpRange("2001:00db8::/32").has_value());
}

TEST(AddressTest, FormatsTheShortestSpelling) {
  const std::pair<const char*, const char*> cases[] = {
      {"0::1", "::1"},
      {"::", "::"},
      {"2001:DB8:0:0::5", "2001:db8::5"},
      {"::FFFF:1.2.3.4", "::ffff:1.2.3.4"},
      {"::1.2.3.4", "::1.2.3.4"},
      {"1:0:0:2:0:0:0:3", "1:0:0:2::3"},       // the longest run of zeros
      {"1:0:0:2:3:0:0:4", "1::2:3:0:0:4"},     // the first of two equal runs
      {"1:0:2:3:4:5:6:7", "1:0:2:3:4:5:6:7"},  // a single zero group stays
      {"1::", "1::"},
  };
  for (const auto& [text, expected] : cases) {
    const std::optional<IpAddress> address = parseIp(text);
    ASSERT_TRUE(address) << text;
    EXPECT_EQ(formatIpv6(*address), expected) << text;
    if (!address->isV4()) {
      EXPECT_EQ(formatAddress(*address), expected) << text;
    }
  }
  // IPv4 in either spelling is written as IPv4.
  EXPECT_EQ(formatAddress(*parseIp("192.0.2.1")), "192.0.2.1");
  EXPECT_EQ(formatAddress(*parseIp("::ffff:192.0.2.1")), "192.0.2.1");
}

}  // namespace
}  // namespace foundation::httpproxy::readings
