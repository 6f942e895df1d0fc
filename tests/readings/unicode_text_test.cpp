#include "readings/unicode_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace foundation::httpproxy::readings {
namespace {

// Each as Python's str.lower() writes it (the peers test holds the whole table to Python).
TEST(UnicodeTextTest, LowersAsPython) {
  const std::pair<const char*, const char*> cases[] = {
      {"BÜCHER.Example", "bücher.example"},
      // Unicode's Final_Sigma: a cased letter before, none after, case-ignorable ones skipped.
      {"ΣΑΣ", "σας"},
      {"ΑΣ.gr", "ασ.gr"},  // '.' is case-ignorable, and a cased letter follows
      {"ΑΣ-1", "ας-1"},
      {"Σ", "σ"},
      {"A\u0301Σ", "a\u0301ς"},
      {"AΣ\u0301B", "aσ\u0301b"},
      {"İ.example", "i̇.example"},  // U+0130 lowers to two code points
      {"ǅ", "ǆ"},                  // a title-case letter
      {"Ⅻ", "ⅻ"},                  // a number form with case
      {"𐐀", "𐐨"},                  // four bytes
      {"\xC3\x28"
       "A",
       "\xC3\x28"
       "a"},                             // no UTF-8: the byte stays, the rest is lowered
      {"\xED\xA0\x80", "\xED\xA0\x80"},  // a surrogate's bytes stay
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(pythonLower(text), expected) << text;
}

TEST(UnicodeTextTest, StripsAsPythonAndTrimsAsGo) {
  EXPECT_EQ(pythonStrip("\u3000\u0085 x.example\u2028\x1f"), "x.example");
  EXPECT_EQ(goTrimSpace("\u3000\u0085 x.example\u2028\x1f"), "x.example\u2028\x1f");
  EXPECT_EQ(goTrimSpace("\u00a0x\u00a0"), "x");
  EXPECT_EQ(pythonStrip("\u200bx"), "\u200bx");    // a zero-width space is no white space
  EXPECT_EQ(pythonStrip("\xE3\x80"), "\xE3\x80");  // a cut sequence stays
  EXPECT_EQ(pythonStrip(" \t "), "");
  EXPECT_TRUE(hasNonAscii("a\x80"));
  EXPECT_FALSE(hasNonAscii("ascii"));
}

}  // namespace
}  // namespace foundation::httpproxy::readings
