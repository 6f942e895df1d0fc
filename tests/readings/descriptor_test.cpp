#include "readings/descriptor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "httpproxy/proxy_selector.h"

namespace foundation::httpproxy::readings {
namespace {

// The rows of the readings' table in docs/readings.md, by their --reading name: the columns
// without their backticks.
std::map<std::string, std::vector<std::string>> documentedReadings() {
  std::ifstream page(HTTPPROXY_SOURCE_DIR "/docs/readings.md");
  std::map<std::string, std::vector<std::string>> rows;
  std::string line;
  bool inTable = false;
  while (std::getline(page, line)) {
    if (line.rfind("| `ProxyReading` | `--reading` |", 0) == 0) {
      inTable = true;
      continue;
    }
    if (!inTable || line.rfind("|---", 0) == 0) continue;
    if (line.rfind("| ", 0) != 0) break;
    std::vector<std::string> columns;
    std::stringstream cells(line.substr(2));
    std::string cell;
    while (std::getline(cells, cell, '|')) {
      std::string plain;
      for (const char c : cell) {
        if (c != '`') plain += c;
      }
      const std::size_t first = plain.find_first_not_of(' ');
      const std::size_t last = plain.find_last_not_of(' ');
      columns.push_back(first == std::string::npos ? "" : plain.substr(first, last - first + 1));
    }
    if (columns.size() >= 3) rows[columns[1]] = columns;
  }
  return rows;
}

TEST(ReadingDescriptorTest, TheDocumentedTableIsTheDescriptors) {
  const auto rows = documentedReadings();
  ASSERT_EQ(rows.size(), proxyReadingNames().size()) << "the table of docs/readings.md";
  for (const ReadingDescriptor* tool : toolDescriptors()) {
    const auto row = rows.find(std::string(tool->name));
    ASSERT_NE(row, rows.end()) << tool->name;
    EXPECT_EQ(row->second[2], tool->follows) << tool->name;
    EXPECT_EQ(proxyReadingName(tool->reading), tool->name);
  }
  EXPECT_NE(rows.find("library"), rows.end());
}

// A reading's name with a version names the options that answer as that release of the tool.
TEST(ReadingDescriptorTest, VersionedNamesAndUnknownVersions) {
  struct Named {
    const char* name;
    ProxyReading reading;
    const char* version;
  };
  for (const Named& c :
       {Named{"curl-7.88", ProxyReading::Curl, "7.88"}, Named{"curl", ProxyReading::Curl, ""},
        Named{"curl-8.5", ProxyReading::Curl, "8.5"},
        Named{"go-1.24.1", ProxyReading::Go, "1.24.1"},
        Named{"python-3.12", ProxyReading::Python, "3.12"},
        Named{"library", ProxyReading::Library, ""}}) {
    const SystemProxyOptions options = systemProxyOptionsNamed(c.name);
    EXPECT_EQ(options.reading, c.reading) << c.name;
    EXPECT_EQ(options.version, c.version) << c.name;
    EXPECT_FALSE(options.lookup) << c.name;
    EXPECT_EQ(proxyReadingName(options), c.name);
    EXPECT_NE(systemProxySelector(options), nullptr) << c.name;
  }
  for (const char* name :
       {"curl-6.0", "curl-8.15", "curl-7.89", "curl-8", "curl-8.14.1.2", "curl-8.x", "go-1.25",
        "go-", "python-3.10", "library-1.0", "perl-1.0", "curl-08.014.00001"}) {
    EXPECT_THROW((void)systemProxyOptionsNamed(name), std::invalid_argument) << name;
  }
  // A name from outside is repeated with its control bytes escaped.
  for (const std::string& name : {std::string("pe\x1b[2Jrl"), std::string("curl-8\n.0"),
                                  std::string("go-\r1.19"), std::string("cu\0rl", 5)}) {
    try {
      (void)systemProxyOptionsNamed(name);
      ADD_FAILURE() << "accepted " << name;
    } catch (const std::invalid_argument& refused) {
      const std::string message = refused.what();
      EXPECT_EQ(message.find_first_of(std::string("\x1b\n\r\0", 4)), std::string::npos) << message;
    }
  }
  try {
    (void)proxyReadingNamed("py\x07thon");
    ADD_FAILURE() << "accepted a bell";
  } catch (const std::invalid_argument& refused) {
    EXPECT_NE(std::string(refused.what()).find("\"py\\x07thon\""), std::string::npos)
        << refused.what();
  }
  try {
    (void)systemProxySelector({ProxyReading::Curl, {}, "6.0"});
    ADD_FAILURE() << "accepted curl 6.0";
  } catch (const std::invalid_argument& refused) {
    EXPECT_NE(std::string(refused.what()).find("7.88 to 8.14"), std::string::npos)
        << refused.what();
  }
  EXPECT_THROW((void)systemProxySelector({ProxyReading::Library, {}, "1.0"}),
               std::invalid_argument);
  EXPECT_EQ(proxyReadingVersions(ProxyReading::Go), (std::vector<std::string>{"1.19", "1.24"}));
  EXPECT_TRUE(proxyReadingVersions(ProxyReading::Library).empty());
  // The newest version proved is what the bare name follows.
  for (const ReadingDescriptor* tool : toolDescriptors()) {
    EXPECT_EQ(releasesIn(tool->releases).back().minor, parseToolVersion(tool->proved.back())->minor)
        << tool->name;
  }
}

TEST(ReadingDescriptorTest, NamesRoundTripAndUnknownNamesAreRefused) {
  for (const std::string& name : proxyReadingNames()) {
    EXPECT_EQ(proxyReadingName(proxyReadingNamed(name)), name);
  }
  for (const char* name : {"", "perl", "Curl", "curl ", "go-"}) {
    try {
      (void)proxyReadingNamed(name);
      ADD_FAILURE() << "accepted \"" << name << "\"";
    } catch (const std::invalid_argument& refused) {
      EXPECT_NE(std::string(refused.what()).find("library, curl, go or python"), std::string::npos)
          << refused.what();
    }
  }
}

TEST(ReadingDescriptorTest, TheFindingsNameTheToolsWhoseRulesSaySo) {
  EXPECT_EQ(toolsWhere([](const ToolRules& rules) { return rules.addressRanges; }), "curl and Go");
  EXPECT_EQ(toolsWhere([](const ToolRules& rules) { return rules.caseInsensitive; }),
            "curl, Go and Python");
  EXPECT_EQ(toolsWhere([](const ToolRules& rules) { return rules.anyCaseName; }), "Python");
  EXPECT_EQ(toolsWhere([](const ToolRules&) { return false; }), "");
  // libcurl never reads HTTP_PROXY; Go reads the upper-case name first.
  EXPECT_EQ(curlDescriptor().proxyVariables("http", {7, 88}),
            (std::vector<std::string>{"http_proxy", "all_proxy", "ALL_PROXY"}));
  // libcurl 8.4 falls back from wss_proxy to https_proxy.
  EXPECT_EQ(curlDescriptor().proxyVariables("wss", {8, 14}),
            (std::vector<std::string>{"WSS_proxy", "WSS_PROXY", "https_proxy", "HTTPS_PROXY",
                                      "all_proxy", "ALL_PROXY"}));
  EXPECT_EQ(
      curlDescriptor().proxyVariables("ws", {8, 7}),
      (std::vector<std::string>{"ws_proxy", "WS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY"}));
  EXPECT_EQ(curlDescriptor().proxyVariables("ws", {8, 3}),
            (std::vector<std::string>{"ws_proxy", "WS_PROXY", "all_proxy", "ALL_PROXY"}));
  EXPECT_EQ(goDescriptor().proxyVariables("https", {1, 19}),
            (std::vector<std::string>{"HTTPS_PROXY", "https_proxy"}));
}

}  // namespace
}  // namespace foundation::httpproxy::readings
