#include "readings/dotted_name.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace foundation::httpproxy::readings {
namespace {

// The copy by overlapping moves against the plain concatenation, at every length up to and past
// the buffer held inside.
TEST(DottedNameTest, IsTheNameAfterADot) {
  std::mt19937 random(20270103);
  for (std::size_t size = 0; size < 600; ++size) {
    std::string name(size, '\0');
    for (char& c : name) c = static_cast<char>('a' + random() % 26);
    // A view into a longer text, so that bytes past the name are there to be wrongly read.
    const std::string around = "XY" + name + "ZW";
    const DottedName dotted(std::string_view(around).substr(2, size));
    ASSERT_EQ(dotted.view(), "." + name) << size;
  }
}

}  // namespace
}  // namespace foundation::httpproxy::readings
