/*
 * Checks, for findings about a proxy or no_proxy variable, whether the known readings disagree on
 * a URL that the setting affects. concernedURL() derives that URL from the finding, and
 * compareReadings() puts it to one selector per reading. A finding without such a URL, or with
 * equal answers, is left as it was.
 */
#include "diagnostics/reading_comparison.h"

#include <memory>
#include <string_view>
#include <utility>

#include "httpproxy/proxy_selector.h"
#include "parsing/ascii.h"
#include "system/system_proxy_selector.h"

namespace foundation::httpproxy::diagnostics {

std::optional<std::string> concernedURL(const ProxyFinding& finding) {
  const std::string variable = ascii::lowerCase(finding.variable);
  constexpr std::string_view kSuffix = "_proxy";
  // The "<=" also turns down a variable named just "_proxy", which would leave an empty scheme.
  if (variable.size() <= kSuffix.size() ||
      variable.compare(variable.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
    return std::nullopt;
  }
  const std::string scheme = variable.substr(0, variable.size() - kSuffix.size());
  if (scheme != "no") return (scheme == "all" ? "http" : scheme) + "://example.com/";
  std::string_view host = finding.value;
  const std::size_t blank = host.find_first_of(" \t");
  if (blank != std::string_view::npos) host = host.substr(0, blank);
  if (!host.empty() && host.front() == '*') host.remove_prefix(1);
  if (!host.empty() && host.front() == '.') host.remove_prefix(1);
  host = host.substr(0, host.find('/'));
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty()) return std::nullopt;
  for (const char c : host) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == '@' || c == '?' || c == '#') {
      return std::nullopt;
    }
  }
  const std::size_t colon = host.find(':');
  // Two colons without a bracket mean an IPv6 address: "::1" becomes "[::1]", while "host:8080"
  // keeps its port.
  const bool bareIpv6 = host.front() != '[' && colon != std::string_view::npos &&
                        host.find(':', colon + 1) != std::string_view::npos;
  std::string authority = bareIpv6 ? "[" + std::string(host) + "]" : std::string(host);
  // The hosts these entries are written for but, read as this library reads them, miss.
  if (finding.code == "bypass-case") authority = ascii::lowerCase(authority);
  if (finding.code == "bypass-plain-name") authority.insert(0, "www.");
  return "http://" + authority + "/";
}

void compareReadings(std::vector<ProxyFinding>& findings, const VariableSource* source) {
  std::vector<std::pair<std::string, std::shared_ptr<ProxySelector>>> readings;
  for (ProxyFinding& finding : findings) {
    std::optional<std::string> url = concernedURL(finding);
    if (!url) continue;
    // Built at the first finding that has a URL, so that none are built when no finding needs
    // them.
    if (readings.empty()) {
      for (const std::string& name : proxyReadingNames()) {
        SystemProxyOptions options;
        options.reading = proxyReadingNamed(name);
        if (source != nullptr) options.lookup = *source;
        readings.emplace_back(name, readingProxySelector(options, nullptr));
      }
    }
    std::vector<ReadingAnswer> answers;
    bool differ = false;
    for (const auto& [name, selector] : readings) {
      answers.push_back({name, selector->select(*url)});
      // Comparing with the first answer is enough: if all equal it, they equal each other.
      differ = differ || answers.back().answer != answers.front().answer;
    }
    if (!differ) continue;
    finding.concernedUrl = std::move(*url);
    finding.readingAnswers = std::move(answers);
  }
}

}  // namespace foundation::httpproxy::diagnostics
