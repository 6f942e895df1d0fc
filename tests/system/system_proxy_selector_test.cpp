/*
 * Tests how the system selector is built from a reading, a variable lookup and an optional tool
 * version. The same variables go through four readings to show where their answers differ.
 * Versions are then checked directly and through the public factory, and the last test inspects
 * the trace of looked-up names. Lookups come from maps, so results do not depend on the machine's
 * environment.
 */
#include "system/system_proxy_selector.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "httpproxy/proxy_selector.h"
#include "proxy_list_entries.h"

namespace foundation::httpproxy {
namespace {

// The variables of `variables` alone, never the process environment.
OptionalLookup lookupIn(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](const std::string& name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    // Absent gives nullopt, whereas a variable present with empty text is returned as an empty
    // string.
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

TEST(SystemFactoryTest, EachReadingAnswersAsItsTool) {
  // The README's table: one no_proxy, four readings, four answers.
  const OptionalLookup lookup = lookupIn(
      {{"http_proxy", "http://proxy.example:3128"}, {"no_proxy", ".example.com,10.0.0.0/8"}});
  const Proxy proxy("proxy.example", 3128);
  const struct {
    ProxyReading reading;
    std::vector<Proxy> name;
    std::vector<Proxy> address;
  } cases[] = {
      {ProxyReading::Library, {proxy, Proxy::NO_PROXY}, {proxy, Proxy::NO_PROXY}},
      {ProxyReading::Curl, {Proxy::NO_PROXY}, {Proxy::NO_PROXY}},
      {ProxyReading::Go, {proxy}, {Proxy::NO_PROXY}},
      {ProxyReading::Python, {Proxy::NO_PROXY}, {proxy}},
  };
  for (const auto& row : cases) {
    // The null second argument means that no trace is collected.
    const auto selector = readingProxySelector({row.reading, lookup}, nullptr);
    EXPECT_EQ(entriesOf(selector->select("http://example.com/")), row.name)
        << proxyReadingName(row.reading);
    EXPECT_EQ(entriesOf(selector->select("http://10.1.2.3/")), row.address)
        << proxyReadingName(row.reading);
    // The public factory is this one.
    EXPECT_EQ(entriesOf(systemProxySelector({row.reading, lookup})->select("http://10.1.2.3/")),
              row.address);
  }
}

TEST(SystemFactoryTest, AVersionIsTheToolsOrRefused) {
  (void)knownVersion(ProxyReading::Library, "");  // no version: nothing to refuse
  // Library has no tool versions, so a non-empty one is refused.
  EXPECT_THROW((void)knownVersion(ProxyReading::Library, "1.0"), std::invalid_argument);
  for (const ProxyReading reading : {ProxyReading::Curl, ProxyReading::Go, ProxyReading::Python}) {
    const std::vector<std::string> versions = proxyReadingVersions(reading);
    // Fatal on purpose: versions.back() below needs a non-empty list, whose last element is the
    // newest version.
    ASSERT_FALSE(versions.empty());
    // Empty is the newest proved.
    const readings::ToolVersion newest = knownVersion(reading, "");
    const readings::ToolVersion named = knownVersion(reading, versions.back());
    EXPECT_EQ(newest.major, named.major);
    EXPECT_EQ(newest.minor, named.minor);
    EXPECT_EQ(newest.patch, named.patch);
    // Both an unlisted number and text that is no number are refused.
    EXPECT_THROW((void)knownVersion(reading, "0.1"), std::invalid_argument);
    EXPECT_THROW((void)knownVersion(reading, "x"), std::invalid_argument);
    // The refusal comes from the factory, before a URL is asked about.
    try {
      (void)systemProxySelector({reading, lookupIn({}), "99.0"});
      ADD_FAILURE() << "99.0 was taken";
    } catch (const std::invalid_argument& refused) {
      // The message names the versions proved.
      EXPECT_NE(std::string(refused.what()).find(versions.back()), std::string::npos)
          << refused.what();
    }
  }
}

TEST(SystemFactoryTest, TheTraceNamesWhatTheReadingLookedUp) {
  std::vector<VariableLookup> trace;
  (void)readingProxySelector({ProxyReading::Curl, lookupIn({{"http_proxy", "http://p:1"}})},
                             &trace);
  // The selector was discarded without a select call, so these entries were recorded while it was
  // being built.
  ASSERT_FALSE(trace.empty());
  bool found = false;
  for (const VariableLookup& looked : trace) found = found || looked.name == "http_proxy";
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace foundation::httpproxy
