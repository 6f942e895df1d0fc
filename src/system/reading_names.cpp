/*
 * Maps the textual names of readings, such as "go" or "go-1.19", to the options that select them
 * and back. Names and versions of the tools come from their descriptors; the library reading has
 * none, so a null descriptor stands for it here. A name with a version is accepted only after
 * knownVersion() has matched it against the tool's releases. Unknown names and versions end in
 * std::invalid_argument, whose message lists what would be accepted or the range known.
 */
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "httpproxy/proxy_selector.h"
#include "parsing/quoted_text.h"
#include "readings/descriptor.h"
#include "readings/version.h"
#include "system/system_proxy_selector.h"

namespace foundation::httpproxy {

namespace {

constexpr std::string_view kLibraryName = "library";

// `names` joined as "a, b or c".
std::string alternatives(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // With two names, i = 1 is already the last, which gives "a or b" without a comma.
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

[[noreturn]] void refuseVersion(const readings::ReadingDescriptor& tool, std::string_view version) {
  // The range in the message is the first and last word of this space-separated text: "1.1 1.2
  // 1.3" gives "1.1 to 1.3". A single word serves as both ends, since rfind() then gives npos and
  // npos + 1 wraps to 0.
  const std::string_view releases = tool.releases;
  throw std::invalid_argument(
      "the " + std::string(tool.name) + " reading knows no version " + quotedText(version) + " (" +
      std::string(releases.substr(0, releases.find(' '))) + " to " +
      std::string(releases.substr(releases.rfind(' ') + 1)) + ", proved against " +
      std::string(tool.proved.front()) + " and " + std::string(tool.proved.back()) + ")");
}

}  // namespace

readings::ToolVersion knownVersion(ProxyReading reading, std::string_view version) {
  const readings::ReadingDescriptor* tool = readings::descriptorOf(reading);
  if (tool == nullptr) {
    if (version.empty()) return {};
    throw std::invalid_argument("the library reading has no versions (" + quotedText(version) +
                                " was given)");
  }
  const std::string_view wanted = version.empty() ? tool->proved.back() : version;
  const std::optional<readings::ToolVersion> parsed = readings::parseToolVersion(wanted);
  if (parsed) {
    // A match returns the version parsed from the caller's text, not the table's entry. Text that
    // does not parse and a release that is not listed both reach the refusal below.
    for (const readings::ToolVersion& release : readings::releasesIn(tool->releases)) {
      if (release.sameRelease(*parsed)) return *parsed;
    }
  }
  refuseVersion(*tool, version);
}

std::string proxyReadingName(ProxyReading reading) {
  const readings::ReadingDescriptor* tool = readings::descriptorOf(reading);
  return std::string(tool != nullptr ? tool->name : kLibraryName);
}

std::string proxyReadingName(const SystemProxyOptions& options) {
  std::string name = proxyReadingName(options.reading);
  // The version is appended unchecked, in the form that systemProxyOptionsNamed() splits again.
  if (!options.version.empty()) name += "-" + options.version;
  return name;
}

std::vector<std::string> proxyReadingNames() {
  std::vector<std::string> names = {std::string(kLibraryName)};
  for (const readings::ReadingDescriptor* tool : readings::toolDescriptors()) {
    names.emplace_back(tool->name);
  }
  return names;
}

std::vector<std::string> proxyReadingVersions(ProxyReading reading) {
  const readings::ReadingDescriptor* tool = readings::descriptorOf(reading);
  if (tool == nullptr) return {};
  // A tool with one proved version yields it twice.
  return {std::string(tool->proved.front()), std::string(tool->proved.back())};
}

ProxyReading proxyReadingNamed(std::string_view name) {
  if (name == kLibraryName) return ProxyReading::Library;
  for (const readings::ReadingDescriptor* tool : readings::toolDescriptors()) {
    if (tool->name == name) return tool->reading;
  }
  throw std::invalid_argument("no reading is named " + quotedText(name) + " (" +
                              alternatives(proxyReadingNames()) + ")");
}

SystemProxyOptions systemProxyOptionsNamed(std::string_view name) {
  SystemProxyOptions options;
  // Only the first dash splits the name, so a tool's own name must not contain one; later dashes
  // stay in the version.
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos) {
    options.reading = proxyReadingNamed(name);
    return options;
  }
  const std::string_view base = name.substr(0, dash);
  const readings::ReadingDescriptor* tool = nullptr;
  // Only tools are searched, so "library-1" is refused as an unknown name.
  for (const readings::ReadingDescriptor* candidate : readings::toolDescriptors()) {
    if (candidate->name == base) tool = candidate;
  }
  if (tool == nullptr) {
    std::vector<std::string> names = proxyReadingNames();
    for (const readings::ReadingDescriptor* each : readings::toolDescriptors()) {
      names.push_back(std::string(each->name) + "-" + std::string(each->proved.back()));
    }
    throw std::invalid_argument("no reading is named " + quotedText(name) + " (" +
                                alternatives(names) + ")");
  }
  options.reading = tool->reading;
  // The version is kept as text: the check below discards its parsed result, and
  // toolReadingSelector() parses it again.
  options.version = std::string(name.substr(dash + 1));
  // "curl-" names no version, which knownVersion() would take for the newest.
  if (options.version.empty()) refuseVersion(*tool, options.version);
  (void)knownVersion(options.reading, options.version);
  return options;
}

}  // namespace foundation::httpproxy
