#include <gtest/gtest.h>
#include <httpproxy/diagnostics.h>

#include <set>
#include <stdexcept>
#include <string>

namespace foundation::httpproxy {
namespace {

TEST(ReasonNamesTest, EveryReasonHasOneNameThatReadsBack) {
  using Reason = ProxyExplanation::Reason;
  std::set<std::string> names;
  for (int value = 0; value <= static_cast<int>(Reason::NotProxiedByRule); ++value) {
    const auto reason = static_cast<Reason>(value);
    const std::string name(proxyExplanationReasonName(reason));
    EXPECT_FALSE(name.empty()) << value;
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_EQ(proxyExplanationReasonNamed(name), reason) << name;
  }
  EXPECT_EQ(proxyExplanationReasonName(Reason::NotReadUnderCgi), "not-read-under-cgi");
  EXPECT_EQ(proxyExplanationReasonName(static_cast<Reason>(99)), "");
  try {
    (void)proxyExplanationReasonNamed("Bypassed");
    ADD_FAILURE() << "accepted another letter case";
  } catch (const std::invalid_argument& refused) {
    EXPECT_NE(std::string(refused.what()).find("bypassed, unreadable-port"), std::string::npos);
  }
  try {
    (void)proxyExplanationReasonNamed("by\x1b[2Jpassed\n");
    ADD_FAILURE() << "accepted control bytes";
  } catch (const std::invalid_argument& refused) {
    EXPECT_NE(std::string(refused.what()).find("\"by\\x1b[2Jpassed\\n\""), std::string::npos)
        << refused.what();
  }
}

}  // namespace
}  // namespace foundation::httpproxy
