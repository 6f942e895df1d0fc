#include "readings/descriptor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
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
  EXPECT_EQ(curlDescriptor().proxyVariables("http"),
            (std::vector<std::string>{"http_proxy", "all_proxy", "ALL_PROXY"}));
  EXPECT_EQ(goDescriptor().proxyVariables("https"),
            (std::vector<std::string>{"HTTPS_PROXY", "https_proxy"}));
}

}  // namespace
}  // namespace foundation::httpproxy::readings
