#include "patterns/byte_words.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

namespace foundation::httpproxy::byte_words {
namespace {

// Against a byte loop, on texts of every length around a word's, with the byte and its neighbours
// (whose bits differ from it by one) at random places.
TEST(ByteWordsTest, CountsAsTheByteLoop) {
  std::mt19937 random(20270104);
  for (const char byte : {',', '\0', '\x80', '\xff', '\x7f'}) {
    for (int round = 0; round < 2000; ++round) {
      std::string text(random() % 40, 'a');
      for (char& c : text) {
        const unsigned pick = random() % 4;
        c = pick == 0   ? byte
            : pick == 1 ? static_cast<char>(byte ^ 1)
            : pick == 2 ? static_cast<char>(byte ^ 0x80)
                        : static_cast<char>(random());
      }
      const auto expected = static_cast<std::size_t>(std::count(text.begin(), text.end(), byte));
      EXPECT_EQ(countByte(text, byte), expected);
    }
  }
}

}  // namespace
}  // namespace foundation::httpproxy::byte_words
