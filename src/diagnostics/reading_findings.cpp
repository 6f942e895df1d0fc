#include "diagnostics/reading_findings.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "diagnostics/reading_comparison.h"
#include "diagnostics/reading_explanation.h"
#include "diagnostics/text.h"
#include "readings/descriptor.h"
#include "readings/reading_decision.h"
#include "system/system_proxy_selector.h"

namespace foundation::httpproxy::diagnostics {

namespace {

// The items of a list between commas, and the words of each between blanks: what a writer of
// "a.test b.test" or "a.test, b.test" meant as entries.
std::vector<std::string> wordsOf(const std::string& list) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : list + ",") {
    if (c == ',' || c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

// A URL whose host `entry` is written to match: a subdomain for an entry that starts with '.'
// or "*.", the host itself otherwise.
std::optional<std::string> urlFor(const std::string& entry) {
  ProxyFinding about;
  about.variable = "no_proxy";
  about.value = entry;
  if (entry.front() == '.' || entry.rfind("*.", 0) == 0) about.code = "bypass-plain-name";
  return concernedURL(about);
}

constexpr const char* kCheckProxy = "http://finding.invalid:3128";

}  // namespace

std::vector<ProxyFinding> readingFindings(const SystemProxyOptions& options,
                                          const VariableSource* source) {
  std::vector<ProxyFinding> found;
  const readings::ReadingDescriptor* tool = readings::descriptorOf(options.reading);
  if (tool == nullptr) return found;
  const std::string name = proxyReadingName(options);
  const auto valueOf = [source](const std::string& variable) {
    return findEnvironmentVariable(variable, source);
  };

  // Each proxy variable that the reading takes for a scheme, asked with no list in the way.
  const readings::ToolVersion version = knownVersion(options.reading, options.version);
  for (const char* scheme : {"http", "https", "ftp"}) {
    for (const std::string& variable : tool->proxyVariables(scheme, version)) {
      const std::optional<std::string> value = valueOf(variable);
      if (!value || value->empty()) continue;
      SystemProxyOptions unlisted = options;
      unlisted.lookup = [&valueOf](const std::string& asked) -> std::optional<std::string> {
        if (asked == "no_proxy" || asked == "NO_PROXY") return std::nullopt;
        return valueOf(asked);
      };
      const std::string url = std::string(scheme) + "://finding.invalid/";
      const readings::ReadingDecision decision =
          toolReadingSelector(unlisted, nullptr)->decide(url);
      if (decision.answer.empty()) {
        const std::string why =
            decision.reason == readings::ReadingDecision::Reason::FromPassword
                ? "its host would be read from inside its password, and the tool would send it "
                  "the credentials"
                : std::string(decision.rule);
        found.push_back({"proxy-nothing-proposed",
                         variable,
                         maskPassword(*value),
                         "the " + name + " reading proposes nothing for " + scheme +
                             " URLs with this value (" + why +
                             "), and the tool never falls back to a direct connection",
                         "",
                         "",
                         {}});
      }
      break;  // the reading takes the first that is set
    }
  }

  // Each no_proxy entry, asked for a host it is written for, in its list as the reading reads it.
  for (const char* variable : {"no_proxy", "NO_PROXY"}) {
    const std::optional<std::string> list = valueOf(variable);
    if (!list || list->empty()) continue;
    const std::string other = variable == std::string("no_proxy") ? "NO_PROXY" : "no_proxy";
    SystemProxyOptions checking = options;
    checking.lookup = [&](const std::string& asked) -> std::optional<std::string> {
      if (asked == variable) return list;
      if (asked == "http_proxy" || asked == "HTTP_PROXY" || asked == "https_proxy" ||
          asked == "HTTPS_PROXY") {
        return std::string(kCheckProxy);
      }
      return std::nullopt;
    };
    const auto selector = systemProxySelector(checking);
    for (const std::string& entry : wordsOf(*list)) {
      if (entry == "*") continue;  // everything or nothing, which the answers show
      const std::optional<std::string> url = urlFor(entry);
      if (!url || isDirectOnly(selector->select(*url))) continue;
      found.push_back({"bypass-unmatched",
                       variable,
                       maskPassword(entry),
                       "the " + name + " reading sends " + quotedText(*url) +
                           " through the proxy: in this list the entry matches no host it is "
                           "written for",
                       "",
                       "",
                       {}});
    }
  }
  return found;
}

}  // namespace foundation::httpproxy::diagnostics
