// A fixture for tests that read the process environment: it starts every test with the proxy
// variables unset and restores every variable a test touched, whatever the test did.
#ifndef HTTPPROXY_TESTS_SELECTORS_ENVIRONMENT_FIXTURE_H
#define HTTPPROXY_TESTS_SELECTORS_ENVIRONMENT_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace foundation::httpproxy {

class EnvironmentFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ftp_proxy",
                             "FTP_PROXY", "no_proxy", "NO_PROXY", "REQUEST_METHOD"}) {
      unset(name);
    }
  }

  void TearDown() override {
    // Each name occurs once in saved, with the value it had before its first change, so one pass
    // restores the environment.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

  void set(const std::string& name, const std::string& value) {
    remember(name);
    // A fatal assertion in a helper returns from the helper alone; the calling test body carries
    // on.
    ASSERT_EQ(::setenv(name.c_str(), value.c_str(), 1), 0) << name;
  }

  void unset(const std::string& name) {
    remember(name);
    ::unsetenv(name.c_str());
  }

 private:
  void remember(const std::string& name) {
    const bool known = std::any_of(saved.begin(), saved.end(),
                                   [&](const auto& entry) { return entry.first == name; });
    // The first value must win: SetUp unsets http_proxy, so recording it again when a test sets it
    // would lose the value from before the test.
    if (known) return;
    const char* value = ::getenv(name.c_str());
    // The text is copied because a later setenv may invalidate the pointer from getenv. A null
    // pointer becomes nullopt, which keeps unset apart from set but empty.
    saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_TESTS_SELECTORS_ENVIRONMENT_FIXTURE_H
