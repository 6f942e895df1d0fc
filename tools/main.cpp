// httpproxy: shows, for each URL, the proxies that a program using the library would try.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <httpproxy/diagnostics.h>
#include <httpproxy/proxy.h>
#include <httpproxy/proxy_selector.h>

#include "answer_memo.h"
#include "argument_checks.h"
#include "desktop_mode.h"
#include "findings_text.h"
#include "httpproxy_version.h"
#include "io.h"
#include "json_text.h"
#include "options.h"
#include "pac_mode.h"
#include "proxy_text.h"
#include "visible_text.h"

namespace {

using namespace foundation::httpproxy;
using namespace foundation::httpproxy::tool;

constexpr int kUsageStatus = 2;

std::string environmentLookup(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

// Proxy(spec), or a UsageError saying why: the command's own check first, stricter than the
// specification constructor, then the library's message; the echoed text never shows a password.
Proxy givenProxy(const std::string& specification) {
  const std::string refusal = proxyRefusal(specification);
  if (!refusal.empty()) {
    throw UsageError("--proxy: " + maskPassword(specification) + " is refused: " + refusal);
  }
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

// A warning on standard error for a URL that no client could fetch; its answer is printed all the
// same, as the library gives it, and the status stays 0.
void warnIfUnfetchable(const std::string& url) {
  const std::string reason = unfetchableReason(url);
  if (reason.empty()) return;
  std::string text = "httpproxy: warning: ";
  appendVisibleText(text, maskUserInfo(url));
  text += ": no client could fetch this URL: " + reason + '\n';
  // As reportError(): standard error is unbuffered, and a failed warning has no one to tell.
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
}

// What the command's selector is made of, as it was read when the command started.
struct Sources {
  std::vector<Proxy> given;                     // --proxy, in order
  std::optional<ProxyEnvironment> environment;  // absent with --no-env --no-override
  bool override = false;                        // the environment holds the override
  bool system = false;                          // and the system variables
  // --reading other than library: the system variables are read as that tool reads them, into
  // `reading`, and `environment` holds the override alone.
  std::optional<ProxyEnvironment> reading;
};

class Printer {
 public:
  Printer(const Options& chosen, const Sources& read, Output& destination)
      : options(chosen), sources(read), output(destination) {}

  // What was read once, before any answer.
  void start() {
    if (!options.explain) {
      if (options.json) output.write("[");
      return;
    }
    const std::vector<std::string> lookups = describeSources();
    text.clear();
    if (options.json) {
      text += "{\n  \"lookups\": ";
      appendJsonLines(text, visibleLines(lookups), 2);
      text += ",\n  \"answers\": [";
    } else {
      text +=
          "read when the command started (QX_PROXY_* is one proxy for this program alone, tried "
          "before http_proxy):\n";
      appendSteps(lookups);
    }
    output.write(text);
  }

  void print(const std::string& requested, const ProxyList& answer) {
    std::vector<std::string> explanation;
    if (options.explain && sources.system) {
      explanation = sources.reading ? sources.reading->explain(requested).lines
                                    : sources.environment->explain(requested).lines;
      if (options.json) explanation = visibleLines(explanation);
    }
    // A URL's own user information is never shown; nearly every URL holds no '@' at all.
    std::string masked;
    std::string_view url = requested;
    if (requested.find('@') != std::string::npos) {
      masked = maskUserInfo(requested);
      url = masked;
    }
    text.clear();
    if (options.json) {
      // URLs and variables may hold any bytes; invalid UTF-8 becomes U+FFFD so that the document
      // stays valid JSON. Entries are written as they come, so that long batches stream.
      text += printed++ == 0 ? "\n" : ",\n";
      text.append(jsonIndent, ' ');
      jsonWriter.append(text, url, answerText(answer), options.explain ? &explanation : nullptr);
    } else {
      // One line per URL whatever it holds: the tab written here is the only raw control byte.
      appendVisibleText(text, url);
      text += '\t';
      text += answerText(answer);
      text += '\n';
      appendSteps(explanation);
    }
    output.write(text);
  }

  void finish() {
    if (!options.json) return;
    if (options.explain) {
      output.write(printed == 0 ? "]\n}\n" : "\n  ]\n}\n");
    } else {
      output.write(printed == 0 ? "]\n" : "\n]\n");
    }
  }

 private:
  // The readings of --explain: the given proxies, then what the library read.
  std::vector<std::string> describeSources() const {
    std::vector<std::string> lines;
    for (const Proxy& proxy : sources.given)
      lines.push_back("--proxy: gives " + describeProxy(proxy));
    if (!sources.override) lines.emplace_back("override: left out (--no-override)");
    if (sources.environment) {
      const std::vector<std::string> read = sources.environment->lookups();
      lines.insert(lines.end(), read.begin(), read.end());
    }
    if (!sources.system) lines.emplace_back("system: left out (--no-env)");
    if (sources.reading) {
      const std::vector<std::string> read = sources.reading->lookups();
      lines.insert(lines.end(), read.begin(), read.end());
      lines.emplace_back("system: each answer says what decided it (--reading)");
    }
    return lines;
  }

  // The library writes values with ASCII control bytes escaped; JSON gets them with the rest
  // escaped as the text formats escape it too, so that both formats show a value alike.
  static std::vector<std::string> visibleLines(const std::vector<std::string>& lines) {
    std::vector<std::string> visible;
    visible.reserve(lines.size());
    for (const std::string& line : lines) {
      std::string shown;
      appendVisibleText(shown, line);
      visible.push_back(std::move(shown));
    }
    return visible;
  }

  // The text of `answer` in the chosen format.
  const std::string& answerText(const ProxyList& answer) {
    if (options.json) {
      return answers.textOf(answer, [&](std::string& written, const ProxyList& entries) {
        jsonWriter.appendProxies(written, entries);
      });
    }
    return answers.textOf(answer, appendVisiblePacAnswer);
  }

  void appendSteps(const std::vector<std::string>& steps) {
    for (const std::string& step : steps) {
      text += "  ";
      appendVisibleText(text, step);
      text += '\n';
    }
  }

  const Options& options;
  const Sources& sources;
  const std::size_t jsonIndent = options.explain ? 4 : 2;
  const JsonEntryWriter jsonWriter{jsonIndent};
  Output& output;
  // Reused for every URL, so that a long batch allocates them once.
  std::string text;
  int printed = 0;
  AnswerMemo answers;
};

constexpr int kFindingsStatus = 1;

// What the library reads, as the options choose: the override through the environment, the
// system variables, both or neither.
Sources readSources(const Options& options) {
  Sources sources;
  sources.override = options.useOverride;
  sources.system = options.useEnvironment;
  if (options.useEnvironment && options.reading.reading != ProxyReading::Library) {
    sources.reading.emplace(options.reading);
  }
  const bool libraryReading = options.useEnvironment && !sources.reading;
  if (options.useOverride) {
    sources.environment.emplace(environmentLookup, libraryReading);
  } else if (libraryReading) {
    sources.environment.emplace();
  }
  return sources;
}

// --check: reads the environment as the selectors do and reports what it finds there.
int check(const Options& options, Output& output) {
  if (!options.urls.empty()) throw UsageError("--check takes no URLs");
  if (options.explain || !options.proxies.empty()) {
    throw UsageError("--check cannot be combined with --explain or --proxy");
  }
  const Sources sources = readSources(options);
  std::vector<ProxyFinding> findings =
      sources.environment ? sources.environment->findings() : std::vector<ProxyFinding>();
  // With --reading, the environment holds the override alone, and the reading has its own.
  if (sources.reading) {
    for (ProxyFinding& finding : sources.reading->findings())
      findings.push_back(std::move(finding));
  }
  for (ProxyFinding& finding : desktopFindings(options)) findings.push_back(std::move(finding));
  // The library says where the readings answer differently for the setting concerned.
  std::string text;
  if (options.json) {
    appendFindingsJson(text, findings);
  } else {
    for (const ProxyFinding& finding : findings) {
      appendFindingLine(text, finding);
      appendReadingsLine(text, finding);
    }
  }
  output.write(text);
  output.flush();
  return findings.empty() ? 0 : kFindingsStatus;
}

// --environ: the process takes the variables of FILE, NUL-separated NAME=value entries as
// /proc/PID/environ holds them, in place of its own, so that every reading sees exactly them.
// A name given twice keeps its first value, as getenv() in that process finds it. The file must
// be a regular file (as /proc/PID/environ is) of at most kMostEnviron bytes.
constexpr std::size_t kMostEnviron = std::size_t{16} << 20;

void takeEnvironment(const std::string& path) {
  std::string text;
  try {
    text = readRegularFile(path, kMostEnviron);
  } catch (const FileRefused& refused) {
    const std::string_view what = refused.what();
    throw UsageError(std::string("--environ: ") + refused.what() +
                     (what.find("regular") != std::string_view::npos ? ", as /proc/PID/environ is"
                      : what.find("more than") != std::string_view::npos
                          ? ", more than any environment"
                          : ""));
  }
  ::clearenv();
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    const std::string entry = text.substr(start, end - start);
    start = end + 1;
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    ::setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 0);
  }
}

int run(int argc, char** argv, Output& output) {
  const Options options = parseOptions(argc, argv);
  if (!options.environ.empty()) takeEnvironment(options.environ);
  if (options.help) {
    output.write(usageText());
    output.flush();
    return 0;
  }
  if (options.version) {
    output.write("httpproxy ");
    output.write(kVersion);
    output.write("\n");
    output.flush();
    return 0;
  }
  if (!options.pac.empty()) return pacMode(options, output);
  if (options.desktop && !options.check) return desktopMode(options, output);
  if (options.check) return check(options, output);

  std::vector<Proxy> given;
  for (const std::string& specification : options.proxies) {
    given.push_back(givenProxy(specification));
  }
  Sources sources = readSources(options);
  sources.given = std::move(given);
  std::vector<std::shared_ptr<ProxySelector>> selectors;
  for (const Proxy& proxy : sources.given) selectors.push_back(thisProxySelector(proxy));
  if (sources.override) selectors.push_back(sources.environment->overrideSelector());
  if (sources.system) {
    selectors.push_back(sources.reading ? sources.reading->systemSelector()
                                        : sources.environment->systemSelector());
  }
  const std::shared_ptr<ProxySelector> selector = compositeProxySelector(std::move(selectors));

  Printer printer(options, sources, output);
  printer.start();
  forEachUrl(options.urls, output, [&](const std::string& url) {
    warnIfUnfetchable(url);
    printer.print(url, selector->select(url));
  });
  printer.finish();
  output.flush();
  return 0;
}

void reportError(std::string_view message, std::string_view hint = "") {
  std::string text = "httpproxy: ";
  appendVisibleText(text, message);
  text += hint;
  text += '\n';
  // Standard error is unbuffered by design; if even this write fails there is no one to tell.
  [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe is a write that failed, which ends the command with one line and status 1, as
  // the manual page says, rather than a silent death by SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
  Output output(STDOUT_FILENO);
  try {
    return run(argc, argv, output);
  } catch (const UsageError& e) {
    reportError(e.what(), " (see httpproxy --help)");
    return kUsageStatus;
  } catch (const std::exception& e) {
    reportError(e.what());
    return 1;
  }
}
