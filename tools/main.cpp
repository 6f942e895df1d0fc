// httpproxy: shows, for each URL, the proxies that a program using the library would try.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"
#include "httpproxy_version.h"
#include "options.h"
#include "parsing/password_mask.h"
#include "parsing/url_components.h"
#include "report.h"
#include "selectors/composite_proxy_selector.h"

namespace {

using namespace foundation::httpproxy;
using namespace foundation::httpproxy::tool;

constexpr int kUsageStatus = 2;

std::string environmentLookup(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

// Proxy(spec), or a UsageError with the library's message; the echoed text never shows a
// password.
Proxy givenProxy(const std::string& specification) {
  try {
    return Proxy(specification);
  } catch (const std::runtime_error& e) {
    throw UsageError(std::string("--proxy: ") + e.what());
  } catch (const std::invalid_argument& e) {
    throw UsageError("--proxy: the port of " + maskPassword(specification) + " is not a number (" +
                     e.what() + ")");
  } catch (const std::out_of_range& e) {
    throw UsageError("--proxy: the port of " + maskPassword(specification) + " is out of range (" +
                     e.what() + ")");
  }
}

class Printer {
 public:
  Printer(const Options& chosen, const Sources& read) : options(chosen), sources(read) {}

  void print(const std::string& url, const ProxyList& answer) {
    std::vector<std::string> explanation;
    if (options.explain) explanation = explain(sources, url);
    if (!options.json) {
      std::cout << url << '\t' << pacAnswer(answer) << '\n';
      for (const std::string& line : explanation) std::cout << "  " << line << '\n';
      return;
    }
    nlohmann::ordered_json entry = {{"url", url}, {"proxies", jsonAnswer(answer)}};
    if (options.explain) entry["explanation"] = explanation;
    // URLs and variables may hold any bytes; invalid UTF-8 becomes U+FFFD so that the document
    // stays valid JSON. Entries are written as they come, so that long batches stream.
    std::string text = entry.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::cout << (printed++ == 0 ? "[\n  " : ",\n  ");
    for (const char c : text) {
      std::cout << c;
      if (c == '\n') std::cout << "  ";
    }
  }

  void finish() {
    if (options.json) std::cout << (printed == 0 ? "[]\n" : "\n]\n");
  }

 private:
  const Options& options;
  const Sources& sources;
  int printed = 0;
};

int run(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  if (options.help) {
    std::cout << kUsage;
    return 0;
  }
  if (options.version) {
    std::cout << "httpproxy " << kVersion << '\n';
    return 0;
  }

  Sources sources;
  std::vector<std::shared_ptr<ProxySelector>> selectors;
  for (const std::string& specification : options.proxies) {
    sources.given.push_back(givenProxy(specification));
    selectors.push_back(thisProxySelector(sources.given.back()));
  }
  if (options.useOverride) {
    selectors.push_back(environmentVariableOverrideProxySelector(environmentLookup));
    if (options.explain) sources.override = readOverrideVariables(environmentLookup);
  }
  if (options.useEnvironment) {
    sources.system = readSystemConfiguration();
    selectors.push_back(systemProxySelector(*sources.system));
  }
  const CompositeProxySelector selector(std::move(selectors));

  Printer printer(options, sources);
  if (!options.urls.empty()) {
    for (const std::string& url : options.urls) printer.print(url, selector.select(url));
  } else {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) printer.print(line, selector.select(line));
    }
  }
  printer.finish();
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "httpproxy: cannot write the output\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "httpproxy: " << e.what() << " (see httpproxy --help)\n";
    return kUsageStatus;
  } catch (const std::exception& e) {
    std::cerr << "httpproxy: " << e.what() << '\n';
    return 1;
  }
}
