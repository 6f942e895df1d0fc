#include "diagnostics/text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace foundation::httpproxy::diagnostics {
namespace {

TEST(TextTest, EscapesControlBytesQuotesAndBackslashes) {
  EXPECT_EQ(quotedText("a\"b\\c\td\ne\rf\x1b\x7fg\xc3\xbc"),
            "\"a\\\"b\\\\c\\td\\ne\\rf\\x1b\\x7fg\xc3\xbc\"");
  EXPECT_EQ(quotedText(""), "\"\"");
  std::string line = "a\"b\\c\td\x01";
  makeOneLine(line);
  EXPECT_EQ(line, "a\"b\\c\\td\\x01");
}

// The run-appending and in-place forms against their byte-at-a-time definitions, on texts drawn
// mostly from the bytes that each escapes.
TEST(TextTest, FastFormsAgreeWithPlainOnRandomText) {
  const std::string alphabet = std::string("ab.\"\\\t\n\r\x01\x1f\x7f\x80\xff ", 15) + '\0';
  std::mt19937 random(20270104);
  for (int round = 0; round < 20000; ++round) {
    std::string text(random() % 24, ' ');
    // Some texts plain throughout, so that the untouched path is taken too.
    const std::size_t letters = round % 3 == 0 ? 3 : alphabet.size();
    for (char& c : text) c = alphabet[random() % letters];
    ASSERT_EQ(quotedText(text), quotedTextPlain(text)) << testing::PrintToString(text);
    std::string inPlace = text;
    makeOneLine(inPlace);
    ASSERT_EQ(inPlace, oneLine(text)) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace foundation::httpproxy::diagnostics
