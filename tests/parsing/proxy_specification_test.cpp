#include "httpproxy/proxy.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <type_traits>

namespace foundation::httpproxy {
namespace {

static_assert(!std::is_convertible_v<std::string, Proxy>,
              "a throwing conversion from text must be explicit");

TEST(ProxySpecificationTest, Accepted) {
  struct Case {
    const char* specification;
    const char* host;
    unsigned short port;
  };
  const Case cases[] = {
      {"proxy:81", "proxy", 81},
      {"http://proxy", "proxy", 80},
      {"https://proxy", "proxy", 443},
      {"http://proxy:81/some/path?q#f", "proxy", 81},
      {"://proxy:81", "proxy", 81},
      {"http://[::1]:81", "[::1]", 81},
      {"http://Proxy", "Proxy", 80},
      {"http://", "", 80},
      {"proxy:0", "proxy", 0},
      {"proxy:65535", "proxy", 65535},
      {"https://user:secret@proxy:81", "proxy", 81},
      {"http://alice:p%40ss@proxy:81", "proxy", 81},
      // Nothing is hidden here, so the host keeps the later '@'.
      {"a@b@proxy:81", "b@proxy", 81},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.specification);
    const Proxy proxy(c.specification);
    EXPECT_EQ(proxy.getHost(), c.host);
    EXPECT_EQ(proxy.getPort(), c.port);
    EXPECT_FALSE(proxy.hasCredentials());
  }
  EXPECT_EQ(Proxy(":0"), Proxy::NO_PROXY);
}

template <typename Exception>
std::string messageOf(const std::string& specification) {
  try {
    Proxy proxy(specification);
  } catch (const Exception& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("wrong exception type: ") + e.what();
  }
  return "no exception";
}

TEST(ProxySpecificationTest, RefusedWithTheLibrarysMessages) {
  const std::pair<const char*, const char*> cases[] = {
      {"proxy", "Invalid proxy specification proxy"},
      {"", "Invalid proxy specification "},
      {"proxy:-1", "Invalid proxy specification proxy:-1"},
      {"proxy:65536", "Invalid proxy specification proxy:65536"},
      {"proxy:70000", "Invalid proxy specification proxy:70000"},
      {"proxy:-2", "Invalid proxy specification proxy:-2"},
      {"ftp://proxy", "Unsupported proxy scheme ftp"},
      {"socks5://proxy:81", "Unsupported proxy scheme socks5"},
      {"HTTP://proxy:81", "Unsupported proxy scheme HTTP"},
      // Neither message shows a password.
      {"user:secret@proxy", "Invalid proxy specification user:***@proxy"},
      {"user:x@proxy", "Invalid proxy specification user:***@proxy"},
      {"user@proxy", "Invalid proxy specification user@proxy"},
      {"http://user:secret@proxy:99999/p",
       "Invalid proxy specification http://user:***@proxy:99999/p"},
      {"user:secret@proxy/x?u=http://y:1", "Unsupported proxy scheme user:***@proxy/x?u=http"},
      // A password holding '/', '?', '#', '@' or "://" is hidden whole.
      {"http://user:99999/ssw0rd@proxy:3128",
       "Invalid proxy specification http://user:***@proxy:3128"},
      {"alice:p@ss@host", "Invalid proxy specification alice:***@host"},
      {"user:pw@host/?u=http://y", "Unsupported proxy scheme user:***@host/?u=http"},
      {"u:pa://ss@host:1", "Unsupported proxy scheme u:***"},
      // A host that would come from inside the password is refused before any other test.
      {"http://alice:P@ssword:2024!@proxy.example:8080",
       "Invalid proxy specification http://alice:***@proxy.example:8080"},
      {"socks5://alice:p@ss@proxy:1", "Invalid proxy specification socks5://alice:***@proxy:1"},
      // A host written before the stretch is read as the parser reads it.
      {"user://////@proxy.test:3128", "Unsupported proxy scheme user"},
  };
  for (const auto& [specification, message] : cases) {
    EXPECT_EQ(messageOf<std::runtime_error>(specification), message);
  }
}

TEST(ProxySpecificationTest, PortConversionErrorsComeFirst) {
  EXPECT_EQ(messageOf<std::invalid_argument>("ftp://proxy:abc"), "stoi");
  EXPECT_EQ(messageOf<std::invalid_argument>("proxy:abc"), "stoi");
  EXPECT_EQ(messageOf<std::out_of_range>("proxy:2147483648"), "stoi");
  // A raw '/' or '#' in a password cuts the authority: the user name is the host, and the
  // password's first characters are the port.
  EXPECT_EQ(messageOf<std::invalid_argument>("alice:pw/x@proxy:80"), "stoi");
  const Proxy cut("http://alice:12/ss@proxy");
  EXPECT_EQ(cut.getHost(), "alice");
  EXPECT_EQ(cut.getPort(), 12);
}

}  // namespace
}  // namespace foundation::httpproxy
