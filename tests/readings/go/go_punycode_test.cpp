#include "readings/go/go_punycode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace foundation::httpproxy::readings {
namespace {

// Go's encode() as punycode.go writes it: for each code point value in turn, a walk over the
// whole label, counting one at a time, in Go's int32 arithmetic.
std::optional<std::string> plainEncode(const std::u32string& label) {
  const auto adapt = [](std::int32_t delta, std::int32_t points, bool first) {
    delta = first ? delta / 700 : delta / 2;
    delta += delta / points;
    std::int32_t k = 0;
    while (delta > 455) {
      delta /= 35;
      k += 36;
    }
    return k + 36 * delta / (delta + 38);
  };
  const auto digit = [](std::int32_t d) {
    return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
  };
  const auto wrapped = [](std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  };
  std::string out = "xn--";
  std::int32_t basic = 0;
  std::int32_t remaining = 0;
  for (const char32_t c : label) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++basic;
    } else {
      ++remaining;
    }
  }
  if (basic > 0) out += '-';
  std::int32_t delta = 0, n = 0x80, bias = 72, h = basic;
  while (remaining != 0) {
    std::int32_t m = std::numeric_limits<std::int32_t>::max();
    for (const char32_t c : label) {
      if (m > static_cast<std::int32_t>(c) && static_cast<std::int32_t>(c) >= n) {
        m = static_cast<std::int32_t>(c);
      }
    }
    const std::int64_t product = static_cast<std::int64_t>(m - n) * (h + 1);
    if (product > std::numeric_limits<std::int32_t>::max() - static_cast<std::int64_t>(delta)) {
      return std::nullopt;
    }
    delta = wrapped(delta + product);
    n = m;
    for (const char32_t c : label) {
      const auto r = static_cast<std::int32_t>(c);
      if (r < n) {
        delta = wrapped(static_cast<std::int64_t>(delta) + 1);
        if (delta < 0) return std::nullopt;
        continue;
      }
      if (r > n) continue;
      std::int32_t q = delta;
      for (std::int32_t k = 36;; k += 36) {
        const std::int32_t t = k <= bias ? 1 : k >= bias + 26 ? 26 : k - bias;
        if (q < t) break;
        out += digit(t + (q - t) % (36 - t));
        q = (q - t) / (36 - t);
      }
      out += digit(q);
      bias = adapt(delta, h + 1, h == basic);
      delta = 0;
      ++h;
      --remaining;
    }
    delta = wrapped(static_cast<std::int64_t>(delta) + 1);
    ++n;
  }
  return out;
}

// Against the plain loop on random labels: short ones of a few alphabets, and long ones whose
// counts come near int32's limit and pass it. What encodes decodes back.
TEST(GoPunycodeTest, EncodesAsGoOnRandomLabels) {
  std::mt19937 random(20270104);
  const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  const auto point = [&]() -> char32_t {
    // Values whose low bits sort apart from the whole values, too (U+10000 above U+00E0).
    switch (pick(6)) {
      case 0:
        return U'a' + pick(26);
      case 1:
        return U'-';
      case 2:
        return 0xE0 + pick(8);
      case 3:
        return 0x4E00 + pick(64);
      case 4:
        return 0x10000 + pick(64);
      default:
        return 0x10FF00 + pick(255);
    }
  };
  int failures = 0;
  for (int round = 0; round < 3000; ++round) {
    std::u32string label;
    const bool near = round % 10 == 0;  // about 2,000 basic code points and a few high ones
    const std::size_t basics = near ? 1850 + pick(200) : 0;
    label.append(basics, U'a');
    for (std::uint32_t i = pick(near ? 4 : 30); i > 0; --i) {
      label.insert(label.begin() + pick(static_cast<std::uint32_t>(label.size()) + 1), point());
    }
    const std::optional<std::string> encoded = encodeGoPunycode(label);
    ASSERT_EQ(encoded, plainEncode(label)) << "round " << round;
    if (!encoded) {
      ++failures;
      continue;
    }
    if (label.size() <= 1024) {
      EXPECT_EQ(decodeGoPunycode(std::u32string(encoded->begin() + 4, encoded->end())), label);
    }
  }
  EXPECT_GT(failures, 0);  // the overflow is reached
}

// Each as Go 1.19's idna.Punycode.ToUnicode() reads "xn--" and the text.
TEST(GoPunycodeTest, DecodesAsGo) {
  EXPECT_EQ(decodeGoPunycode(U"bcher-kva"), U"bücher");
  EXPECT_EQ(decodeGoPunycode(U"abc-"), U"abc");  // basic code points alone
  EXPECT_EQ(decodeGoPunycode(U""), U"");
  EXPECT_EQ(decodeGoPunycode(U"-abc"), std::nullopt);         // a '-' first and last
  EXPECT_EQ(decodeGoPunycode(U"ab-c!"), std::nullopt);        // no digit
  EXPECT_EQ(decodeGoPunycode(U"99999999999"), std::nullopt);  // past int32
  EXPECT_EQ(decodeGoPunycode(U"üb-kva"), U"\u00fc\u0178b");   // the basic part as it stands
}

}  // namespace
}  // namespace foundation::httpproxy::readings
