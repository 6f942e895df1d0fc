#include "readings/case_fold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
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

// The word and block tests against byte loops: every length up to past two blocks, texts of
// plain name bytes with at most one other byte at any position (the bytes around the ranges
// tested, the same with the high bit set), and texts of any bytes.
TEST(CaseFoldTest, TellsTextsThatNeedFoldingAsByteLoopsDo) {
  const char edgeBytes[] = "@AZ[`az{%$&,-./09:\xc0\xc1\xda\xdb\xa5\xad\xae\xe1\x00\xff";
  const std::string edges(edgeBytes, sizeof edgeBytes - 1);
  const std::string nameBytes = "abcz.-09";
  std::mt19937 random(20261225);
  for (std::size_t size = 0; size <= 40; ++size) {
    for (int round = 0; round < 400; ++round) {
      std::string text(size, 'a');
      for (char& c : text) c = nameBytes[random() % nameBytes.size()];
      if (round % 4 == 3) {
        for (char& c : text)
          c = random() % 2 ? edges[random() % edges.size()] : static_cast<char>(random() % 256);
      } else if (size > 0 && round % 4 != 0) {
        text[random() % size] = edges[random() % edges.size()];
      }
      // Bytes past the text, which the test must not read as the text's.
      const std::string buffer = "ZZZZ%%%%ZZ\xC3\xA9%%%%" + text + "ZZ\xC3\xA9%%%%ZZZZ%%%%";
      const std::string_view view(buffer.data() + 16, size);
      const bool upper = std::any_of(text.begin(), text.end(), ascii::isUpper);
      const bool percent = text.find('%') != std::string::npos;
      const bool high = std::any_of(text.begin(), text.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
      ASSERT_EQ(hasUpperCase(view), upper) << size << ": " << text;
      ASSERT_EQ(hasUpperCase<true>(view), upper || percent || high) << size << ": " << text;
      const bool name = std::all_of(text.begin(), text.end(), [](char c) {
        return ascii::isLower(c) || ascii::isDigit(c) || c == '-' || c == '.';
      });
      ASSERT_EQ(isLowerCaseName(view), name) << size << ": " << text;
    }
  }
}

}  // namespace
}  // namespace foundation::httpproxy::readings
