#include <memory>
#include <optional>
#include <utility>

#include "diagnostics/check.h"
#include "diagnostics/explanation.h"
#include "diagnostics/reading_comparison.h"
#include "diagnostics/reading_explanation.h"
#include "diagnostics/reading_findings.h"
#include "diagnostics/text.h"
#include "httpproxy/diagnostics.h"
#include "patterns/bypass_index.h"
#include "selectors/common_proxy_selector.h"
#include "selectors/environment_variable_proxy_selector.h"
#include "selectors/system_configuration.h"
#include "system/system_proxy_selector.h"

namespace foundation::httpproxy {

// One reading, and the selectors built from it: the explanation asks the very selector that
// answers, so the two cannot disagree.
struct ProxyEnvironment::State {
  std::optional<OverrideReading> override;
  std::shared_ptr<ProxySelector> overrideSelector;
  std::optional<SystemConfiguration> system;
  std::shared_ptr<CommonProxySelector> systemSelector;
  // An opt-in reading: its options, the lookups it made, and the selector it built.
  std::optional<SystemProxyOptions> reading;
  readings::ToolVersion readingVersion;  // the version of its tool that it names
  std::vector<VariableLookup> readingLookups;
  std::shared_ptr<readings::ReadingSelector> readingSelector;
  // Where the variables came from; empty: the process environment. Nothing else is read.
  VariableSource lookup;
};

namespace {

void readSystem(std::optional<SystemConfiguration>& system,
                std::shared_ptr<CommonProxySelector>& selector,
                const VariableSource* source = nullptr) {
  system = readSystemConfiguration(source);
  // The selector keeps a copy: the reading stays whole for the findings and explanations.
  selector = commonProxySelector(*system);
}

}  // namespace

ProxyEnvironment::ProxyEnvironment() {
  auto read = std::make_shared<State>();
  readSystem(read->system, read->systemSelector);
  state = std::move(read);
}

// Without withSystem, `system` stays empty: findings() and readings() then cover the override
// alone, and explain() returns a default explanation.
ProxyEnvironment::ProxyEnvironment(const EnvironmentLookup& overrideLookup, bool withSystem) {
  auto read = std::make_shared<State>();
  read->override = readOverrideVariables(overrideLookup);
  read->overrideSelector = std::make_shared<EnvironmentVariableProxySelector>(*read->override);
  if (withSystem) readSystem(read->system, read->systemSelector);
  state = std::move(read);
}

namespace {

// What systemProxySelector(options) reads, into `read`, a State.
template <typename Read>
void readOptions(Read& read, const SystemProxyOptions& options) {
  read.lookup = options.lookup;
  const VariableSource* source = read.lookup ? &read.lookup : nullptr;
  if (options.reading == ProxyReading::Library) {
    readSystem(read.system, read.systemSelector, source);
  } else {
    // The library's reading of the same variables serves the findings alone: no selector of its
    // own is built.
    read.system = readSystemConfiguration(source);
    read.reading = options;
    read.readingVersion = knownVersion(options.reading, options.version);
    read.readingSelector = toolReadingSelector(options, &read.readingLookups);
  }
}

}  // namespace

ProxyEnvironment::ProxyEnvironment(const SystemProxyOptions& options) {
  auto read = std::make_shared<State>();
  readOptions(*read, options);
  state = std::move(read);
}

ProxyEnvironment::ProxyEnvironment(const EnvironmentLookup& overrideLookup,
                                   const SystemProxyOptions& options) {
  auto read = std::make_shared<State>();
  read->override = readOverrideVariables(overrideLookup);
  read->overrideSelector = std::make_shared<EnvironmentVariableProxySelector>(*read->override);
  readOptions(*read, options);
  state = std::move(read);
}

ProxyEnvironment::ProxyEnvironment(const ProxyEnvironment&) = default;
ProxyEnvironment::ProxyEnvironment(ProxyEnvironment&&) noexcept = default;
ProxyEnvironment& ProxyEnvironment::operator=(const ProxyEnvironment&) = default;
ProxyEnvironment& ProxyEnvironment::operator=(ProxyEnvironment&&) noexcept = default;
ProxyEnvironment::~ProxyEnvironment() = default;

// Every text returned passes through makeOneLine last, whatever the step that wrote it quoted.
std::vector<ProxyFinding> ProxyEnvironment::findings() const {
  const VariableSource* source = state->lookup ? &state->lookup : nullptr;
  // An opt-in reading has findings of its own; the override's are the library's either way.
  std::vector<ProxyFinding> found = diagnostics::checkEnvironment(
      state->override ? &*state->override : nullptr,
      state->system && !state->reading ? &*state->system : nullptr, source);
  if (state->reading) {
    for (ProxyFinding& finding : diagnostics::readingFindings(*state->reading, source)) {
      found.push_back(std::move(finding));
    }
  }
  if (state->system) diagnostics::compareReadings(found, source);
  for (ProxyFinding& finding : found) {
    diagnostics::hideEntryPassword(finding);
    diagnostics::makeOneLine(finding);
  }
  return found;
}

std::vector<std::string> ProxyEnvironment::lookups() const {
  std::vector<std::string> lines;
  if (state->reading) {
    // The override's lines, if it was read, then the reading's.
    if (state->override) lines = diagnostics::describeReadings(&*state->override, nullptr);
    for (std::string& line :
         diagnostics::describeReadingLookups(*state->reading, state->readingLookups)) {
      lines.push_back(std::move(line));
    }
  } else {
    lines = diagnostics::describeReadings(state->override ? &*state->override : nullptr,
                                          state->system ? &*state->system : nullptr);
  }
  diagnostics::makeOneLine(lines);
  return lines;
}

ProxyExplanation ProxyEnvironment::explain(const std::string& url) const {
  ProxyExplanation explanation;
  if (state->reading) {
    explanation = diagnostics::explainReading(url, *state->reading, state->readingVersion,
                                              *state->readingSelector, state->readingLookups);
  } else if (state->system) {
    explanation = diagnostics::explainAnswer(*state->systemSelector, *state->system, url);
  }
  diagnostics::makeOneLine(explanation);
  return explanation;
}

std::shared_ptr<ProxySelector> ProxyEnvironment::systemSelector() const {
  // Returns the selector whose answers explain() describes. It is null when the system variables
  // were not read.
  if (state->reading) return state->readingSelector;
  return state->systemSelector;
}

std::shared_ptr<ProxySelector> ProxyEnvironment::overrideSelector() const {
  return state->overrideSelector;
}

std::vector<ProxyFinding> checkProxyEnvironment() { return ProxyEnvironment().findings(); }

std::vector<ProxyFinding> checkProxyEnvironment(const EnvironmentLookup& overrideLookup) {
  return ProxyEnvironment(overrideLookup).findings();
}

ProxyExplanation explainSystemProxy(const std::string& url) {
  return ProxyEnvironment().explain(url);
}

ProxyExplanation explainSystemProxy(const std::string& url, const SystemProxyOptions& options) {
  ProxyExplanation explanation;
  if (options.reading != ProxyReading::Library) {
    explanation =
        diagnostics::explainReading(url, options, knownVersion(options.reading, options.version),
                                    *toolReadingSelector(options, nullptr), {});
  } else {
    const SystemConfiguration system =
        readSystemConfiguration(options.lookup ? &options.lookup : nullptr);
    const auto selector = commonProxySelector(system);
    explanation = diagnostics::explainAnswer(*selector, system, url);
  }
  diagnostics::makeOneLine(explanation);
  return explanation;
}

}  // namespace foundation::httpproxy
