// The command's escapers, which scan sixteen and eight bytes at a time, against plain byte loops
// that decode UTF-8 by its definition, on random bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "json_text.h"
#include "visible_text.h"

namespace foundation::httpproxy::tool {
namespace {

std::string hex(std::string_view prefix, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  return std::string(prefix) + kHex[byte >> 4] + kHex[byte & 0xf];
}

std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xc0 && lead < 0xe0) return 2;
  if (lead >= 0xe0 && lead < 0xf0) return 3;
  if (lead >= 0xf0 && lead < 0xf8) return 4;
  return 0;
}

// Whether some code point in [low, high] is valid for a sequence of `length` bytes.
bool anyValid(std::uint32_t low, std::uint32_t high, std::size_t length) {
  const std::uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
  low = std::max(low, lowest[length]);
  high = std::min<std::uint32_t>(high, 0x10ffff);
  return low <= high && !(low >= 0xd800 && high <= 0xdfff);
}

bool isValidCodePoint(std::uint32_t cp, std::size_t length) {
  const std::uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
  return cp >= lowest[length] && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff);
}

// The code point of the `length` bytes at `bytes`, the last ones replaced by `fill` from `known`
// on.
std::uint32_t decode(std::string_view bytes, std::size_t length, std::size_t known,
                     unsigned char fill) {
  const unsigned char lead = static_cast<unsigned char>(bytes[0]);
  std::uint32_t cp = lead & (0x7f >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto byte = k < known ? static_cast<unsigned char>(bytes[k]) : fill;
    cp = (cp << 6) | (byte & 0x3f);
  }
  return cp;
}

// How many bytes at the start of `text` are a prefix of some valid sequence (at least 1): the
// code points the prefix can still become form one interval, which must meet the valid ones.
std::size_t maximalSubpart(std::string_view text) {
  const std::size_t length = sequenceLength(static_cast<unsigned char>(text[0]));
  if (length == 0) return 1;
  std::size_t known = 1;
  for (; known < length && known < text.size(); ++known) {
    if ((static_cast<unsigned char>(text[known]) & 0xc0) != 0x80) break;
    if (!anyValid(decode(text, length, known + 1, 0x80), decode(text, length, known + 1, 0xbf),
                  length)) {
      break;
    }
  }
  return known;
}

// The length of a valid sequence at the start of `text`, or 0.
std::size_t validSequence(std::string_view text, std::uint32_t& cp) {
  const std::size_t length = sequenceLength(static_cast<unsigned char>(text[0]));
  if (length == 0 || text.size() < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[k]) & 0xc0) != 0x80) return 0;
  }
  cp = decode(text, length, length, 0);
  return isValidCodePoint(cp, length) ? length : 0;
}

bool hiddenOrControl(std::uint32_t cp) {
  return (cp >= 0x80 && cp <= 0x9f) || (cp >= 0x200b && cp <= 0x200f) ||
         (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0xfeff;
}

std::string visibleReference(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte == '\t') {
        out += "\\t";
      } else if (byte == '\n') {
        out += "\\n";
      } else if (byte == '\r') {
        out += "\\r";
      } else if (byte < 0x20 || byte == 0x7f) {
        out += hex("\\x", byte);
      } else {
        out += text[i];
      }
      ++i;
      continue;
    }
    std::uint32_t cp = 0;
    const std::size_t length = validSequence(text.substr(i), cp);
    if (length != 0 && !hiddenOrControl(cp)) {
      out += text.substr(i, length);
      i += length;
      continue;
    }
    for (std::size_t end = i + (length != 0 ? length : 1); i < end; ++i) {
      out += hex("\\x", static_cast<unsigned char>(text[i]));
    }
  }
  return out;
}

std::string jsonReference(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      const char* escapes[] = {"\\b", "\\t", "\\n", nullptr, "\\f", "\\r"};
      if (byte == '"' || byte == '\\') {
        out += '\\';
        out += text[i];
      } else if (byte >= 8 && byte <= 13 && escapes[byte - 8] != nullptr) {
        out += escapes[byte - 8];
      } else if (byte < 0x20) {
        out += hex("\\u00", byte);
      } else {
        out += text[i];
      }
      ++i;
      continue;
    }
    std::uint32_t cp = 0;
    if (const std::size_t length = validSequence(text.substr(i), cp)) {
      out += text.substr(i, length);
      i += length;
      continue;
    }
    out += "\xEF\xBF\xBD";
    i += maximalSubpart(text.substr(i));
  }
  return out + "\"";
}

TEST(TextEscapeTest, FastEscapersAgreeWithPlainLoopsOnRandomBytes) {
  std::mt19937 random(20261224);
  // Printable ASCII mostly, as in URLs, with every other kind of byte and the lead and
  // continuation bytes of the sequences that matter, at every offset of the 16- and 8-byte blocks.
  const std::string pieces[] = {"\xe2\x80\xae", "\xe2\x80\x8b", "\xe2\x81\xa6", "\xef\xbb\xbf",
                                "\xc2\x9b",     "\xc2\xa0",     "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                                "\xed\xa0\x80", "\xf4\x90\x80", "\xe0\x80",     "\xc0\xaf"};
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const auto length = random() % 80;
    while (text.size() < length) {
      const auto kind = random() % 10;
      if (kind < 6) {
        text += static_cast<char>(0x20 + random() % 0x5f);
      } else if (kind < 8) {
        text += static_cast<char>(random() % 256);
      } else if (kind < 9) {
        text += pieces[random() % std::size(pieces)];
      } else {
        text += static_cast<char>(0x80 + random() % 0x40);
      }
    }
    std::string visible = "kept:";
    appendVisibleText(visible, text);
    ASSERT_EQ(visible, "kept:" + visibleReference(text)) << testing::PrintToString(text);
    std::string json = "kept:";
    appendJsonString(json, text);
    ASSERT_EQ(json, "kept:" + jsonReference(text)) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace foundation::httpproxy::tool
