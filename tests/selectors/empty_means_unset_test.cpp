/*
 * Checks that one string lookup, where an empty answer stands for unset, can feed both the
 * override selector and the system selector. The first test wraps it for the system side and reads
 * the combined answer of a composite. The second tries the wrapper alone on set, empty and
 * throwing lookups.
 */
#include "httpproxy/proxy_selector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "proxy_list_entries.h"

namespace foundation::httpproxy {
namespace {

TEST(EmptyMeansUnsetTest, OneMapServesTheOverrideAndTheSystemSelector) {
  const std::map<std::string, std::string> config = {
      {"QX_PROXY_HOST", "override.example"},
      {"QX_PROXY_PORT", "8080"},
      {"http_proxy", ""},  // empty: unset, so HTTP_PROXY is read
      {"HTTP_PROXY", "http://upper.example:3128"},
      {"no_proxy", "intra.example"}};
  std::vector<std::string> asked;
  const EnvironmentLookup lookup = [&](const std::string& name) {
    // The capture is by reference, so copies of the lookup held by both selectors log into this
    // one vector.
    asked.push_back(name);
    const auto found = config.find(name);
    return found == config.end() ? std::string() : found->second;
  };
  const auto selector = compositeProxySelector(
      {environmentVariableOverrideProxySelector(lookup),
       systemProxySelector({ProxyReading::Library, emptyMeansUnset(lookup)})});
  EXPECT_EQ(entriesOf(selector->select("http://example.com/")),
            (std::vector<Proxy>{Proxy("override.example", 8080), Proxy("upper.example", 3128),
                                Proxy::NO_PROXY}));
  // The no_proxy match removes upper.example from the system answer, while the override proxy
  // stays in front because its selector does not consult no_proxy.
  EXPECT_EQ(entriesOf(selector->select("http://intra.example/")),
            (std::vector<Proxy>{Proxy("override.example", 8080), Proxy::NO_PROXY}));
  // The system selector asked the caller's lookup, not the process environment.
  EXPECT_NE(std::find(asked.begin(), asked.end(), "HTTP_PROXY"), asked.end());
}

TEST(EmptyMeansUnsetTest, MapsEmptyToUnsetAndLetsErrorsThrough) {
  const auto adapted = emptyMeansUnset([](const std::string& name) -> std::string {
    if (name == "bad") throw std::runtime_error("lookup failed");
    return name == "set" ? "value" : "";
  });
  EXPECT_EQ(adapted("set"), std::optional<std::string>("value"));
  EXPECT_EQ(adapted("empty"), std::nullopt);
  EXPECT_THROW((void)adapted("bad"), std::runtime_error);
  // The result is never called, so the throw must come from wrapping.
  EXPECT_THROW((void)emptyMeansUnset(EnvironmentLookup()), std::bad_function_call);
}

}  // namespace
}  // namespace foundation::httpproxy
