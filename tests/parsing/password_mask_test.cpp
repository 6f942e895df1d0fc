#include "parsing/password_mask.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace foundation::httpproxy {
namespace {

TEST(PasswordMaskTest, HidesFromTheFirstColonToTheLastAt) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"proxy", "proxy"},
      {"proxy:3128", "proxy:3128"},
      {"user:secret@proxy", "user:***@proxy"},
      {"user:x@proxy", "user:***@proxy"},
      // A password that the parser would cut short is hidden whole.
      {"http://alice:p@ss:w0rd@127.0.0.1:3128", "http://alice:***@127.0.0.1:3128"},
      {"http://user:99999/ssw0rd@proxy:3128", "http://user:***@proxy:3128"},
      {"http://user:Pa/ssw0rd@proxy.example:3128/", "http://user:***@proxy.example:3128/"},
      {"http://user:Pa?ss@proxy", "http://user:***@proxy"},
      {"http://user:Pa#ss@proxy", "http://user:***@proxy"},
      {"u:p://x@h", "u:***@h"},
      // A "://" after the user part does not hide the password.
      {"user:pw@host:3128/?u=http://y", "user:***@host:3128/?u=http://y"},
      {"user:secret@proxy/x?u=http", "user:***@proxy/x?u=http"},
      // The leading scheme is left out before the ':' is looked for; an empty one too.
      {"socks5h://user:pw@proxy", "socks5h://user:***@proxy"},
      {"://user:pw@proxy", "://user:***@proxy"},
      // Nothing to hide: no password, no ':' before the last '@', or no '@'.
      {"http://user@proxy", "http://user@proxy"},
      {"http://user1:@proxy", "http://user1:@proxy"},
      {"user1:@proxy", "user1:@proxy"},
      {"http://proxy:3128", "http://proxy:3128"},
      // Over-masked, which is accepted.
      {"host:80/?mail=a@b", "host:***@b"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(maskPassword(input), expected) << input;
}

TEST(PasswordMaskTest, MasksASliceAsPartOfTheWholeText) {
  const std::string text = "u:pa://ss@host:1";
  // The scheme a parser finds, "u:pa", holds part of the password.
  EXPECT_EQ(maskPassword(text, 0, 4), "u:***");
  EXPECT_EQ(maskPassword(text, 10, text.size()), "host:1");
  EXPECT_EQ(maskPassword(text, 0, 1), "u");
  EXPECT_EQ(maskPassword("http://u:p@h", 0, 4), "http");
  // Bounds past the end are clamped.
  EXPECT_EQ(maskPassword("a:b@c", 2, 99), "***@c");
}

}  // namespace
}  // namespace foundation::httpproxy
