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
      // Read as a scheme, "user://" leaves no user part before a '/': the text may as well be
      // user "user" with a password of slashes, so the stretch starts at the scheme's ':'.
      {"user://////@proxy.test:3128", "user:***@proxy.test:3128"},
      {"http://proxy/x?a@b", "http:***@b"},
      {"://x#y@proxy", ":***@proxy"},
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

TEST(PasswordMaskTest, AHostReadFromInsideTheStretchIsCaught) {
  const std::pair<const char*, bool> cases[] = {
      // A raw '@' in the password: the host and port come from the password.
      {"http://alice:P@ssword:2024!@proxy.example:8080", true},
      {"http://alice:x@evil.example:3128@proxy:80", true},
      {"alice:ab@cdefgh:3128zz@proxy:80", true},
      {"http://u:pw@[fe80::1%25eth0]:3128x@proxy:80", true},
      {"http://u:abc@def ghi:80@proxy:80", true},
      {"http://u:p@proxy.test:3128/x@y", true},
      // A raw '/', '?' or '#' ends the authority before the '@': the host is written before the
      // stretch, and is the value's own, whose '@' may as well be its path's.
      {"http://alice:12/ss@proxy", false},
      {"alice:12?ss@proxy:80", false},
      {"http://alice:12#ss@proxy", false},
      {"proxy:80/?mail=a@b", false},
      {"http://proxy.test:3128/a@b", false},
      {"http://[::1]:3128/a@b", false},
      // No authority: no host at all.
      {"user://////@proxy.test:3128", false},
      // The host after the last '@', or nothing hidden at all.
      {"http://alice:pw@proxy:80", false},
      {"http://alice:p%40ss@proxy:80", false},
      {"a@b@proxy:81", false},
      {"http://alice@proxy:80", false},
      {"http://user1:@proxy", false},
      {"proxy:80", false},
      {"", false},
      {"u:pa://ss@host:1", false},
  };
  for (const auto& [text, refused] : cases) {
    EXPECT_EQ(hostReadFromPassword(text), refused) << text;
  }
}

TEST(PasswordMaskTest, ARequestUrlShowsNoUserInformation) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://alice:pw@host/a@b", "http://***@host/a@b"},
      {"http://u:p@ss@host:81/", "http://***@host:81/"},
      {"https://alice@[::1]:8080/p?q=1", "https://***@[::1]:8080/p?q=1"},
      {"http://@host/", "http://***@host/"},
      {"u:p@host", "***@host"},
      // One to three '/' after the scheme, which libcurl reads as "://", and none.
      {"http:/alice:Secr3tPw@origin.test/", "http:/***@origin.test/"},
      {"http:///alice:Secr3tPw@origin.test/", "http:///***@origin.test/"},
      {"http:alice:Secr3tPw@origin.test/", "***@origin.test/"},
      {"http:/origin.test/a@b", "http:/origin.test/a@b"},
      // '@' and ':' after the authority are the URL's own.
      {"http://h/x?mail=a@b:c", "http://h/x?mail=a@b:c"},
      {"http://h:80#a:b@c", "http://h:80#a:b@c"},
      {"http://example.com/", "http://example.com/"},
      {"", ""},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(maskUserInfo(url), shown) << url;
}

}  // namespace
}  // namespace foundation::httpproxy
