// What is said about a reading, kept with that tool's rules: its names and version, the variables
// it reads, its default ports, where it knowingly answers otherwise than the tool, and the facts
// and sentences that the diagnostics and the command speak. Each tool's folder defines its own;
// nothing outside a reading's folder names a tool but through these.
#ifndef HTTPPROXY_SRC_READINGS_DESCRIPTOR_H
#define HTTPPROXY_SRC_READINGS_DESCRIPTOR_H

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "httpproxy/proxy_selector.h"
#include "readings/version.h"

namespace foundation::httpproxy::readings {

// How a tool reads a setting that the library reads otherwise, for the findings of the library
// reading ("curl and Go read it as an address range").
struct ToolRules {
  bool addressRanges;            // no_proxy=10.0.0.0/8 covers 10.1.2.3
  bool bypassPorts;              // no_proxy=host:8080 is compared with the URL's port
  bool caseInsensitive;          // no_proxy=Example.com covers example.com
  bool nameCoversSubdomains;     // no_proxy=example.com covers www.example.com
  bool dotCoversName;            // no_proxy=.example.com covers example.com
  bool bareIpv6;                 // no_proxy=::1 covers [::1]
  unsigned portWhenNone;         // the port of a proxy written without one, 0 when it has none
  bool tlsToHttpsProxy;          // speaks TLS to an https:// proxy
  bool socksProxy;               // speaks SOCKS to a socks:// proxy
  bool upperWhenLowerEmpty;      // an empty https_proxy lets HTTPS_PROXY through
  bool upperHttpWhenLowerEmpty;  // the same for http_proxy and HTTP_PROXY
  bool allProxy;                 // all_proxy is the proxy of every scheme
  bool anyCaseName;              // Http_Proxy is read
};

struct ReadingDescriptor {
  ProxyReading reading;
  std::string_view name;     // as the command's --reading and every explanation call it
  std::string_view tool;     // as a sentence names the tool: "curl", "Go", "Python"
  std::string_view follows;  // the tool and versions whose rules it follows
  std::string_view provedAgainst;
  // Every release of the tool that the reading knows, oldest first; a version of any of them
  // follows its release notes for each change listed in the tool's folder.
  std::string_view releases;
  // The releases proved against the real tool, oldest first; the last is the newest release.
  std::array<std::string_view, 2> proved;
  std::string_view variables;     // the variables it reads, in its order
  std::string_view defaultPorts;  // of a proxy written without a port
  std::string_view differences;   // where it knowingly answers otherwise than the tool
  ToolRules rules;
  // The proxy variables that `version` reads for a URL of `scheme` (in lower case), in its order.
  std::vector<std::string> (*proxyVariables)(std::string_view scheme, ToolVersion version);
  // Why it goes direct for a URL whose scheme has a proxy set, when its no_proxy does not say so.
  std::string (*directByRule)(const std::string& firstVariable, bool firstIsEmpty);
  // The first entry of the bypass list `list`, as written, that `version` reads as `held`, an
  // entry its selector's decision names; nullopt where none is.
  std::optional<std::string> (*writtenEntry)(std::string_view list, ToolVersion version,
                                             std::string_view held);
};

const ReadingDescriptor& curlDescriptor() noexcept;
const ReadingDescriptor& goDescriptor() noexcept;
const ReadingDescriptor& pythonDescriptor() noexcept;

// Every tool's reading, in the order the documentation lists them.
inline std::array<const ReadingDescriptor*, 3> toolDescriptors() noexcept {
  return {&curlDescriptor(), &goDescriptor(), &pythonDescriptor()};
}

// The descriptor of `reading`; null for the library's own reading, which follows no tool.
inline const ReadingDescriptor* descriptorOf(ProxyReading reading) noexcept {
  for (const ReadingDescriptor* tool : toolDescriptors()) {
    if (tool->reading == reading) return tool;
  }
  return nullptr;
}

// The tools whose rules say `fact`, as a sentence names each, in the documentation's order.
template <typename Fact>
std::vector<std::string_view> toolNamesWhere(Fact fact) {
  std::vector<std::string_view> names;
  for (const ReadingDescriptor* tool : toolDescriptors()) {
    if (fact(tool->rules)) names.push_back(tool->tool);
  }
  return names;
}

// `names` joined as a sentence does ("curl and Go", "curl, Go and Python"); empty for none.
inline std::string sentenceList(const std::vector<std::string_view>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// sentenceList(toolNamesWhere(fact)).
template <typename Fact>
std::string toolsWhere(Fact fact) {
  return sentenceList(toolNamesWhere(fact));
}

}  // namespace foundation::httpproxy::readings

#endif  // HTTPPROXY_SRC_READINGS_DESCRIPTOR_H
