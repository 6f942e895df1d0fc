#include "readings/go/go_unicode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace foundation::httpproxy::readings {
namespace {

// Each as Go 1.19's and 1.24's idna.Lookup.ToASCII() gives it ("" where it fails); the peers
// test holds every code point, and strings built to reach each rule, to both releases.
TEST(GoUnicodeTest, ConvertsAsIdnaLookup) {
  struct Case {
    const char* text;
    const char* go119;
    const char* go124;
  };
  const Case cases[] = {
      {"bücher.example", "xn--bcher-kva.example", "xn--bcher-kva.example"},
      {"BÜCHER.Example", "xn--bcher-kva.example", "xn--bcher-kva.example"},   // mapped to lower
      {"ｌｏｃａｌｈｏｓｔ", "localhost", "localhost"},                       // full width
      {"bücher。example", "xn--bcher-kva.example", "xn--bcher-kva.example"},  // a full stop
      {"bü\u00adcher", "xn--bcher-kva", "xn--bcher-kva"},                     // left out
      {"İ.example", "xn--i-9bb.example", "xn--i-9bb.example"},
      {"ßσς", "xn--zca29lca", "xn--zca29lca"},          // not transitional
      {"e\u0301\u0301", "xn--9ca68h", "xn--9ca68h"},    // NFC composes the first
      {"d\u0307\u0323", "xn--rsa949k", "xn--rsa949k"},  // NFC orders the marks first
      {"ﬁ.ü", "fi.xn--tda", "fi.xn--tda"},              // an ASCII result
      {"ü.", "xn--tda.", "xn--tda."},
      {"xn--bcher-kva.ü", "xn--bcher-kva.xn--tda", "xn--bcher-kva.xn--tda"},
      {"xn--abc-.ü", "abc.xn--tda", "abc.xn--tda"},        // read back to ASCII, and kept so
      {"\xff.ü", "xn--zn7c.xn--tda", "xn--zn7c.xn--tda"},  // no UTF-8: U+FFFD, not refused
      {"क्\u200dष", "xn--11b2ezcw70k", "xn--11b2ezcw70k"},  // a joiner after a virama
      {"a\u200db", "", ""},                                // and after none
      {"\u2c2f\u2c5fÜ", "", "xn--tda723ta"},               // Unicode 14's letters
      {"ü_x.example", "", ""},                             // STD3's rules
      {"1.אב.example", "", ""},                            // the bidi rule
      {"xn--ab--c.ü", "", ""},                             // no Punycode
      {"ab--ü", "", ""},                                   // hyphens
      {"-ü", "", ""},
      {"ü-", "", ""},
      {"\u0308a", "", ""},  // a leading mark
      {"ü\xe1", "", ""},    // cut short
  };
  for (const Case& c : cases) {
    for (const auto& [unicode, expected] :
         {std::pair(GoUnicode::Unicode13, c.go119), std::pair(GoUnicode::Unicode15, c.go124)}) {
      const std::optional<std::string> converted = goIdnaToAscii(c.text, unicode);
      EXPECT_EQ(converted.value_or(""), expected) << c.text;
      EXPECT_EQ(converted.has_value(), *expected != '\0') << c.text;
    }
  }
}

TEST(GoUnicodeTest, LowersAsStringsToLower) {
  EXPECT_EQ(goToLower("BÜCHER.Example", GoUnicode::Unicode15), "bücher.example");
  EXPECT_EQ(goToLower("İ\u212a", GoUnicode::Unicode15), "ik");  // one code point each
  EXPECT_EQ(goToLower("ΣΑΣ", GoUnicode::Unicode15), "σασ");     // no final sigma
  EXPECT_EQ(goToLower("\xff\xe1", GoUnicode::Unicode15), "\ufffd\ufffd");
  EXPECT_EQ(goToLower("\u2c2f", GoUnicode::Unicode15), "\u2c5f");
  EXPECT_EQ(goToLower("\u2c2f", GoUnicode::Unicode13), "\u2c2f");  // unassigned before 14
}

}  // namespace
}  // namespace foundation::httpproxy::readings
