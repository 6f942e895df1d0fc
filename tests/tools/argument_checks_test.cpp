#include "argument_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace foundation::httpproxy::tool {
namespace {

TEST(ArgumentChecksTest, ProxyRefusalNamesWhatIsWrong) {
  const struct {
    const char* specification;
    const char* refusal;
  } cases[] = {
      {"h:80", ""},
      {"http://u:p@h:80/", ""},
      {"http://h:80/path", ""},
      {"h:080", ""},
      {"h:65535", ""},
      {"h:0", ""},
      {"[::1]:80", ""},
      {"h", ""},  // no port: the library's to judge
      {"http://u:p:w@h", ""},
      {"h:1zzz", "its port is not a decimal number, or text follows it"},
      {"h:80 junk", "its port is not a decimal number, or text follows it"},
      {"h: 80", "its port is not a decimal number, or text follows it"},
      {"h:+80", "its port is not a decimal number, or text follows it"},
      {"h:-1", "its port is not a decimal number, or text follows it"},
      {"[::1]x", "its port is not a decimal number, or text follows it"},
      {"h:65536", "its port is past 65535"},
      {"h:99999999999999999999", "its port is past 65535"},
      {"h:", "its port is empty"},
      {"http://:80", "it has no host"},
      {"http://u:p@", "it has no host"},
      {"http://:99999", "it has no host, and its port is past 65535"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(proxyRefusal(row.specification), row.refusal) << row.specification;
  }
}

TEST(ArgumentChecksTest, UnfetchableReasonNamesWhatNoClientCouldFetch) {
  const struct {
    const char* url;
    const char* reason;
  } cases[] = {
      {"http://example.com/", ""},
      {"https://u:p@h:443/a?b#c", ""},
      {"http://[::1]:8080/", ""},
      {"http://h:65535/", ""},
      {"http://h:/", ""},
      {"http://h/a b", ""},  // a blank in the path is the path's
      {"http://u:a b@h/", ""},
      {"example.com", "it has no scheme"},
      {"://h/", "it has no scheme"},
      {"mailto:a@b", "it has no host"},
      {"h:80/path", "it has no host"},
      {"http:///x", "it has no host"},
      {"http://u@/x", "it has no host"},
      {"http://[]/", "it has no host"},
      {"http://a b/", "its host holds a blank or a control byte"},
      {"http://a\tb/", "its host holds a blank or a control byte"},
      {"http://a\x7f/", "its host holds a blank or a control byte"},
      {"http://h:65536/", "its port is past 65535"},
      {"http://u:p@h:99999/x", "its port is past 65535"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(unfetchableReason(row.url), row.reason) << row.url;
  }
}

}  // namespace
}  // namespace foundation::httpproxy::tool
