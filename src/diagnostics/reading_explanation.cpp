#include "diagnostics/reading_explanation.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagnostics/text.h"
#include "environment/environment.h"
#include "parsing/ascii.h"
#include "parsing/url_split.h"
#include "readings/descriptor.h"
#include "readings/variables.h"
#include "system/system_proxy_selector.h"

namespace foundation::httpproxy::diagnostics {

namespace {

using Lookup = std::function<std::optional<std::string>(const std::string&)>;

// The reading asked again with some variables changed: a value, or unset for nullopt.
class Asker {
 public:
  Asker(const std::string& requested, const SystemProxyOptions& chosen)
      : url(requested), options(chosen) {
    base = chosen.lookup
               ? chosen.lookup
               : Lookup([](const std::string& name) { return findEnvironmentVariable(name); });
  }

  std::optional<std::string> value(const std::string& name) const { return base(name); }

  ProxyList answer(const std::map<std::string, std::optional<std::string>>& changed) const {
    SystemProxyOptions changedOptions;
    changedOptions.reading = options.reading;
    changedOptions.version = options.version;
    changedOptions.lookup = [&](const std::string& name) {
      const auto found = changed.find(name);
      return found != changed.end() ? found->second : base(name);
    };
    return systemProxySelector(changedOptions)->select(url);
  }

 private:
  const std::string& url;
  const SystemProxyOptions& options;
  Lookup base;
};

std::vector<std::string> entriesOf(const std::string& value) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start <= value.size()) {
    std::size_t comma = value.find(',', start);
    if (comma == std::string::npos) comma = value.size();
    std::string entry = value.substr(start, comma - start);
    if (entry.find_first_not_of(" \t") != std::string::npos) entries.push_back(std::move(entry));
    start = comma + 1;
  }
  return entries;
}

// The first entry of `entries` (those of the list `name`) that sends the host direct by itself,
// found by halving: the list cut after an entry sends the host direct once it holds a matching
// entry, so the first cut that does ends at it. About log2(entries) readings are built, not one
// an entry; the entry found is then asked alone, and nullopt stands where it does not send the
// host direct by itself (a list that only matches whole, such as curl's "*").
std::optional<std::string> firstBypassingEntry(const Asker& asker, const std::string& name,
                                               const std::string& other,
                                               const std::vector<std::string>& entries) {
  const auto joined = [&entries](std::size_t count) {
    std::string list;
    for (std::size_t i = 0; i < count; ++i) list += (i > 0 ? "," : "") + entries[i];
    return list;
  };
  std::size_t low = 0;  // cuts up to `low` entries do not send the host direct
  std::size_t high = entries.size();
  while (low + 1 < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (isDirectOnly(asker.answer({{name, joined(middle)}, {other, std::nullopt}}))) {
      high = middle;
    } else {
      low = middle;
    }
  }
  if (entries.empty()) return std::nullopt;
  const std::string& entry = entries[high - 1];
  if (!isDirectOnly(asker.answer({{name, entry}, {other, std::nullopt}}))) return std::nullopt;
  return entry;
}

}  // namespace

ProxyExplanation explainReading(const std::string& url, const SystemProxyOptions& options) {
  using Reason = ProxyExplanation::Reason;
  const std::string tool = proxyReadingName(options);
  const Asker asker(url, options);
  ProxyExplanation explanation;
  explanation.answer = systemProxySelector(options)->select(url);
  const URLView parts = splitURL(url);
  explanation.scheme = maskPassword(parts.scheme);
  // The host after the authority's last '@', as Go's and Python's URL parsers read it: a
  // password with a raw '@' in the request URL leaves none of itself in the explanation.
  const std::string masked = maskUserInfo(url);
  const URLView shown = splitURL(masked);
  explanation.host = shown.hasUserInfo && shown.host.empty() ? "***" : std::string(shown.host);
  explanation.port = parts.port;
  std::vector<std::string>& lines = explanation.lines;
  lines.push_back("reading: " + tool + ", answering as that tool does");
  lines.push_back("url: scheme " + quotedText(explanation.scheme) + ", host " +
                  quotedText(explanation.host));

  std::string scheme;
  for (const char c : parts.scheme) scheme += ascii::toLower(c);
  const readings::ReadingDescriptor* descriptor = readings::descriptorOf(options.reading);
  const std::vector<std::string> proxyNames =
      descriptor != nullptr
          ? descriptor->proxyVariables(scheme, knownVersion(options.reading, options.version))
          : std::vector<std::string>{scheme + "_proxy"};
  const std::map<std::string, std::optional<std::string>> withoutBypass = {
      {"no_proxy", std::nullopt}, {"NO_PROXY", std::nullopt}};

  std::string why;
  if (isDirectOnly(explanation.answer) && !isDirectOnly(asker.answer(withoutBypass))) {
    explanation.reason = Reason::Bypassed;
    // The list the reading used: the variable that answers the same when it is the only one.
    for (const auto& [name, other] :
         {std::pair<const char*, const char*>{"no_proxy", "NO_PROXY"}, {"NO_PROXY", "no_proxy"}}) {
      const std::optional<std::string> list = asker.value(name);
      if (!list || !isDirectOnly(asker.answer({{other, std::nullopt}}))) continue;
      explanation.variable = name;
      explanation.bypassPattern = firstBypassingEntry(asker, name, other, entriesOf(*list));
      break;
    }
    const std::string list = explanation.variable.empty() ? "no_proxy" : explanation.variable;
    why = explanation.bypassPattern
              ? list + " entry " + quotedText(maskPassword(*explanation.bypassPattern)) +
                    " matches the host"
              : list + " as a whole matches the host";
    lines.push_back("bypass: " + why + ", so the " + tool + " answer is DIRECT alone");
  } else {
    lines.emplace_back("bypass: no_proxy does not send the host direct");
    // The variable whose absence changes the answer gave it.
    for (const std::string& name : proxyNames) {
      const std::optional<std::string> value = asker.value(name);
      if (!value) continue;
      if (asker.answer({{name, std::nullopt}}) != explanation.answer) {
        explanation.variable = name;
        lines.push_back("proxy: " + name + "=" + quotedText(maskPassword(*value)));
        break;
      }
    }
    const std::string& variable = explanation.variable;
    if (explanation.answer.empty()) {
      explanation.reason = Reason::NothingProposed;
      why = (variable.empty() ? std::string("its settings") : variable) + " would have " + tool +
            " use a proxy this library cannot speak to, or refuse the request";
      lines.push_back("proxy: " + why + ", so nothing is proposed");
    } else if (!isDirectOnly(explanation.answer)) {
      explanation.reason = Reason::Proxied;
      why = "the proxy of " + (variable.empty() ? "the " + scheme + " variables" : variable);
      lines.push_back("proxy: " + tool + " uses " + describeProxy(explanation.answer.front()) +
                      " alone: the tool does not fall back to a direct connection");
    } else {
      // Set for the scheme: a variable that the tool reads, or either spelling that a user may
      // have written for it, which the tool may not read.
      std::vector<std::string> written = proxyNames;
      written.insert(written.end(),
                     {scheme + "_proxy", readings::asciiUpperName(scheme + "_proxy")});
      bool set = false;
      for (const std::string& name : written) {
        const std::optional<std::string> value = asker.value(name);
        set = set || (value && !value->empty());
      }
      explanation.reason = set ? Reason::NotProxiedByRule : Reason::Unset;
      why = set ? tool + " does not take this URL through the proxy set for it"
                : "no proxy variable that " + tool + " reads for " + quotedText(scheme) + " is set";
      if (set && descriptor != nullptr) {
        // The variable the tool reads first for the scheme; Go reads none for most schemes.
        const std::string first = proxyNames.empty() ? written.front() : proxyNames.front();
        const std::optional<std::string> value = asker.value(first);
        why += " (" + descriptor->directByRule(first, value && value->empty()) + ")";
      }
      lines.push_back("proxy: " + why + ", so DIRECT");
    }
  }
  explanation.summary = quotedText(maskUserInfo(url)) + ": " + answerText(explanation.answer) +
                        " (the " + tool + " reading: " + why + ")";
  return explanation;
}

std::vector<std::string> describeReadingLookups(const SystemProxyOptions& reading,
                                                const std::vector<VariableLookup>& lookups) {
  const std::string tool = proxyReadingName(reading);
  std::vector<std::string> lines = {"system: read as " + tool + " reads it"};
  std::vector<std::string> named;
  std::string unset;
  for (const VariableLookup& lookup : lookups) {
    if (std::find(named.begin(), named.end(), lookup.name) != named.end()) continue;
    named.push_back(lookup.name);
    if (lookup.value) {
      lines.push_back(tool + ": " + lookup.name + "=" + quotedText(maskPassword(*lookup.value)));
    } else {
      unset += (unset.empty() ? "" : ", ") + lookup.name;
    }
  }
  if (!unset.empty()) lines.push_back(tool + ": unset: " + unset);
  return lines;
}

}  // namespace foundation::httpproxy::diagnostics
