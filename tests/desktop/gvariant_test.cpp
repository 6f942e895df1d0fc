#include "desktop/gvariant.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "desktop/gvdb.h"

namespace foundation::httpproxy::desktop {
namespace {

std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (const int value : values) out += static_cast<char>(value);
  return out;
}

TEST(GVariantSerialised, ReadsTheTypesTheSettingsUse) {
  struct Row {
    const char* type;
    std::string data;
    const char* printed;
  };
  const Row rows[] = {
      {"s", std::string("ab\0", 3), "'ab'"},
      {"b", bytes({1}), "true"},
      {"i", bytes({0xfe, 0xff, 0xff, 0xff}), "-2"},
      {"as", std::string("a\0bc\0", 5) + bytes({2, 5}), "['a', 'bc']"},
      {"as", "", "@as []"},
      {"(sb)", std::string("x\0", 2) + bytes({1, 2}), "('x', true)"},
      // (s, i): the int is aligned to 4 after the string, whose end the framing offset gives.
      {"(si)", std::string("x\0\0\0", 4) + bytes({8, 0, 0, 0, 2}), "('x', 8)"},
      {"v", std::string("y\0\0s", 4), "<'y'>"},
      {"ms", "", "nothing"},
      {"ai", bytes({1, 0, 0, 0, 2, 0, 0, 0}), "[1, 2]"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(deserialize(row.type, row.data).print(), row.printed) << row.type;
  }
}

TEST(GVariantSerialised, RefusesWhatIsMalformed) {
  struct Row {
    const char* type;
    std::string data;
  };
  const Row rows[] = {
      {"s", "ab"},                                 // no NUL
      {"s", std::string("a\0b\0", 4)},             // a NUL inside
      {"b", bytes({2})},                           // neither 0 nor 1
      {"i", bytes({1, 2})},                        // short
      {"as", std::string("a\0", 2) + bytes({9})},  // an offset past the array
      {"(ss)", bytes({7})},                        // an offset past the tuple
      {"v", "no type"},                            // no NUL before a type
      {"v", std::string("\0(", 2)},                // an incomplete type
      {"ai", bytes({1, 0, 0})},                    // a partial element
      {"a", ""},                                   // not a type
  };
  for (const Row& row : rows) {
    EXPECT_THROW((void)deserialize(row.type, row.data), std::runtime_error) << row.type;
  }
}

TEST(GVariantText, ParsesAndRefusesAsGVariantParseDoes) {
  struct Row {
    const char* type;
    const char* text;
    const char* printed;  // nullptr: refused
  };
  const Row rows[] = {
      {"s", "'manual'", "'manual'"},
      {"s", "\"it's\"", "'it\\'s'"},
      {"s", "'a\\tb\\u00e9'", "'a\tb\xc3\xa9'"},
      {"i", "3128", "3128"},
      {"i", "int32 -5", "-5"},
      {"i", "0x10", "16"},
      {"i", "2147483648", nullptr},
      {"b", "true", "true"},
      {"b", "yes", nullptr},
      {"as", "['a', \"b\"]", "['a', 'b']"},
      {"as", "@as []", "@as []"},
      {"as", "@ai []", nullptr},
      {"as", "['a',", nullptr},
      {"s", "'open", nullptr},
      {"s", "'a' 'b'", nullptr},
      {"(si)", "('x', 1)", "('x', 1)"},
  };
  for (const Row& row : rows) {
    if (row.printed == nullptr) {
      EXPECT_THROW((void)parseText(row.type, row.text), std::runtime_error) << row.text;
    } else {
      EXPECT_EQ(parseText(row.type, row.text).print(), row.printed) << row.text;
    }
  }
}

TEST(Gvdb, RefusesWhatIsNotAGvdbFile) {
  EXPECT_THROW((void)GvdbTable::parse("short", "f"), std::runtime_error);
  EXPECT_THROW((void)GvdbTable::parse(std::string(24, 'x'), "f"), std::runtime_error);
  std::string header = "GVariant" + std::string(8, '\0') + bytes({24, 0, 0, 0, 200, 0, 0, 0});
  EXPECT_THROW((void)GvdbTable::parse(header, "f"), std::runtime_error);  // root past the end
  // An empty table is a valid file.
  std::string empty =
      "GVariant" + std::string(8, '\0') + bytes({24, 0, 0, 0, 32, 0, 0, 0}) + std::string(8, '\0');
  EXPECT_TRUE(GvdbTable::parse(empty, "f").valueKeys().empty());
}

}  // namespace
}  // namespace foundation::httpproxy::desktop
