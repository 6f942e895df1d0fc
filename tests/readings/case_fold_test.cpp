#include "readings/case_fold.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation::httpproxy::readings {
namespace {

TEST(CaseFoldTest, FoldsAsciiLettersOnlyInShortAndLongTexts) {
  EXPECT_EQ(FoldedText("WWW.Example.COM").view(), "www.example.com");
  EXPECT_EQ(FoldedText("@[`{AZaz\xc4\xe4").view(), "@[`{azaz\xc4\xe4");
  EXPECT_EQ(FoldedText("").view(), "");
  const std::string longer(300, 'Q');  // past the object's own buffer
  EXPECT_EQ(FoldedText(longer).view(), std::string(300, 'q'));
  EXPECT_TRUE(equalsFolded("HTTPS", "https"));
  EXPECT_TRUE(equalsFolded("", ""));
  EXPECT_FALSE(equalsFolded("HTTP", "https"));
  EXPECT_FALSE(equalsFolded("HTTPX", "https"));
  for (const char* scheme : {"https", "HTTPS", "hTtPs"})
    EXPECT_TRUE(equalsFoldedLiteral(scheme, "https"));
  EXPECT_FALSE(equalsFoldedLiteral("http", "https"));
  EXPECT_FALSE(equalsFoldedLiteral("httpx", "https"));
}

}  // namespace
}  // namespace foundation::httpproxy::readings
