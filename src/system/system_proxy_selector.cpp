/*
 * Builds the selector for a set of options: the version is checked first, then the source of
 * variables is chosen, wrapped if a trace is wanted, and handed to the factory of the reading.
 * Sources travel as pointers to the caller's options or to a local wrapper, so the wrapper's
 * pointer is valid only during the factory call.
 */
#include "system/system_proxy_selector.h"

#include <optional>
#include <string>

#include "readings/curl/curl_reading.h"
#include "readings/go/go_reading.h"
#include "readings/python/python_reading.h"
#include "selectors/system_configuration.h"

namespace foundation::httpproxy {

namespace {

// `source` (the process environment when null), each look-up appended to `trace`.
VariableSource tracedSource(const VariableSource* source, std::vector<VariableLookup>* trace) {
  if (trace == nullptr) return {};
  // Both pointers are captured, not what they point to. A variable that is not found is recorded
  // too, with an empty value.
  return [source, trace](const std::string& name) {
    std::optional<std::string> value = findEnvironmentVariable(name, source);
    trace->push_back({name, value});
    return value;
  };
}

}  // namespace

std::shared_ptr<readings::ReadingSelector> toolReadingSelector(const SystemProxyOptions& options,
                                                               std::vector<VariableLookup>* trace) {
  const readings::ToolVersion version = knownVersion(options.reading, options.version);
  const VariableSource* source = options.lookup ? &options.lookup : nullptr;
  // Python reads the whole of the process environment itself, and names what it took.
  if (options.reading == ProxyReading::Python && source == nullptr) {
    return readings::pythonProxySelector(nullptr, version, trace);
  }
  const VariableSource traced = tracedSource(source, trace);
  // The wrapper captured the earlier value of `source`, so repointing it here does not make the
  // wrapper call itself.
  if (trace != nullptr) source = &traced;
  switch (options.reading) {
    case ProxyReading::Curl:
      return readings::curlProxySelector(source, version);
    case ProxyReading::Go:
      return readings::goProxySelector(source, version);
    case ProxyReading::Python:
      return readings::pythonProxySelector(source, version);
    // The library reading has no tool selector and falls through to the null result.
    case ProxyReading::Library:
      break;
  }
  return nullptr;
}

std::shared_ptr<ProxySelector> readingProxySelector(const SystemProxyOptions& options,
                                                    std::vector<VariableLookup>* trace) {
  if (options.reading != ProxyReading::Library) return toolReadingSelector(options, trace);
  // Called only for its exception: the library reading refuses any non-empty version.
  knownVersion(options.reading, options.version);
  const VariableSource* source = options.lookup ? &options.lookup : nullptr;
  const VariableSource traced = tracedSource(source, trace);
  return librarySystemProxySelector(trace != nullptr ? &traced : source);
}

std::shared_ptr<ProxySelector> systemProxySelector(const SystemProxyOptions& options) {
  return readingProxySelector(options, nullptr);
}

}  // namespace foundation::httpproxy
