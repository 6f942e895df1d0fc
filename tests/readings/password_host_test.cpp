// No reading sends credentials to a host read from inside the password, whatever its tool does.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"

namespace foundation::httpproxy {
namespace {

std::string answerOf(ProxyReading reading, const std::string& value) {
  SystemProxyOptions options;
  options.reading = reading;
  options.lookup = [&value](const std::string& name) -> std::optional<std::string> {
    if (name == "http_proxy" || name == "HTTP_PROXY") return value;
    return std::nullopt;
  };
  std::string text;
  for (const Proxy& proxy : systemProxySelector(options)->select("http://origin.example/")) {
    if (!text.empty()) text += "; ";
    text += proxy == Proxy::NO_PROXY ? std::string("DIRECT")
                                     : proxy.getHost() + ":" + std::to_string(proxy.getPort());
  }
  return text.empty() ? "NONE" : text;
}

TEST(PasswordHostTest, NoReadingTakesAHostFromThePassword) {
  const struct {
    const char* value;
    const char* curl;
    const char* go;
    const char* python;
  } cases[] = {
      // Go reads the host "Passwd"; urllib the host after the last '@'.
      {"http://user:Secret@Passwd#1@proxy.test:3128", "NONE", "NONE", "proxy.test:3128"},
      // Go and urllib read the host after the last '@', the one the writer meant; libcurl reads
      // "ss:2024@proxy".
      {"http://alice:P@ss:2024@proxy:8080", "NONE", "proxy:8080", "proxy:8080"},
      // The password may run to the last '@', which every tool reads as the path's.
      {"http://u:p@proxy.test:3128/x@y", "NONE", "NONE", "NONE"},
      // No password for libcurl and Go: the host is written before the stretch that a mask
      // hides. urllib's authority runs to the '/' after the '@': the host is "b".
      {"http://proxy.test:3128/a@b", "proxy.test:3128", "proxy.test:3128", "b:80"},
      // A '/' in the password ends urllib's authority too: its host would be "ss".
      {"http://alice:pa@ss/x@proxy:3128", "NONE", "NONE", "NONE"},
      // Well-formed values are untouched.
      {"http://alice:s3cret@proxy.test:3128", "proxy.test:3128", "proxy.test:3128",
       "proxy.test:3128"},
      {"http://al%40ce:p%40ss@proxy.test:3128", "proxy.test:3128", "proxy.test:3128",
       "proxy.test:3128"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answerOf(ProxyReading::Curl, c.value), c.curl) << c.value;
    EXPECT_EQ(answerOf(ProxyReading::Go, c.value), c.go) << c.value;
    EXPECT_EQ(answerOf(ProxyReading::Python, c.value), c.python) << c.value;
  }
}

}  // namespace
}  // namespace foundation::httpproxy
