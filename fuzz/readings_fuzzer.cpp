// The first byte picks a reading (curl, Go or Python); the rest splits at line ends into
// NAME=value entries, the variables that reading is handed through its lookup, and a last line,
// the URL. Builds the reading's selector and checks the shape of every answer: nothing, DIRECT
// alone, or one proxy alone; and that its explanation gives the same answer. The proxy
// values also go to the curl reading's own URL parts on their own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "httpproxy/diagnostics.h"
#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"
#include "readings/curl/curl_url.h"

using namespace foundation::httpproxy;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Every reading the library names, by its name, as a program takes it from its configuration,
  // in each version proved and the newest.
  std::vector<std::string> names;
  for (const std::string& name : proxyReadingNames()) {
    names.push_back(name);
    for (const std::string& version : proxyReadingVersions(proxyReadingNamed(name))) {
      names.push_back(name + "-" + version);
    }
  }
  SystemProxyOptions options = systemProxyOptionsNamed(names[data[0] % names.size()]);
  const ProxyReading reading = options.reading;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::map<std::string, std::string> variables;
  std::size_t start = 0;
  for (std::size_t end; (end = input.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string entry = input.substr(start, end - start);
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    variables[entry.substr(0, equals)] = entry.substr(equals + 1);
    if (const auto proxy = readings::parseCurlProxy(entry.substr(equals + 1))) {
      check(!proxy->host.text.empty() && proxy->port <= 65535);
    }
  }
  const std::string url = input.substr(start);

  options.lookup = [&variables](const std::string& name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
  // Nothing, DIRECT alone, or the tool's proxy alone: a tool never falls back to DIRECT. The
  // library's own reading ends every answer with DIRECT.
  const ProxyList answer = systemProxySelector(options)->select(url);
  if (reading == ProxyReading::Library) {
    check(!answer.empty() && answer.size() <= 2);
    check(*(answer.begin() + static_cast<long>(answer.size() - 1)) == Proxy::NO_PROXY);
  } else {
    check(answer.size() <= 1);
  }
  const ProxyExplanation explanation = explainSystemProxy(url, options);
  check(explanation.answer == answer);
  return 0;
}
