#include "pac_mode.h"

#include <unistd.h>

#include <httpproxy/diagnostics.h>
#include <httpproxy/pac.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "httpproxy_version.h"
#include "io.h"
#include "json_text.h"
#include "proxy_text.h"
#include "visible_text.h"

namespace foundation::httpproxy::tool {

namespace {

// The script, read as --environ reads its file; the library refuses one past 4 MiB, which a
// little more than that is enough to tell.
std::string readScript(const std::string& path) {
  try {
    return readRegularFile(path, std::size_t{5} << 20);
  } catch (const FileRefused& refused) {
    throw UsageError(std::string("--pac: ") + refused.what());
  } catch (const IoError& failed) {
    throw IoError(std::string("--pac: ") + failed.what());
  }
}

// The helper beside the installed command (bin/../lib/.../httpproxy/), or beside the command in
// the build tree; empty when neither is there, for the library to look beside itself.
std::string helperPath() {
  char self[4096];
  const ssize_t size = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (size <= 0) return {};
  std::string directory(self, static_cast<std::size_t>(size));
  directory = directory.substr(0, directory.rfind('/') + 1);
  for (const std::string& candidate : {directory + std::string(kInstalledPacHelper),
                                       directory + "../httpproxy/httpproxy-pac-helper"}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// --pac-now: "YYYY-MM-DDTHH:MM:SS", local time, or with a trailing 'Z', GMT.
std::chrono::system_clock::time_point timeOf(const std::string& text) {
  std::tm at{};
  char zone = '\0';
  char rest = '\0';
  const int read = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%c", &at.tm_year, &at.tm_mon,
                               &at.tm_mday, &at.tm_hour, &at.tm_min, &at.tm_sec, &zone, &rest);
  if ((read != 6 && read != 7) || (read == 7 && zone != 'Z') || at.tm_mon < 1 || at.tm_mon > 12 ||
      at.tm_mday < 1 || at.tm_mday > 31 || at.tm_hour > 23 || at.tm_min > 59 || at.tm_sec > 60) {
    throw UsageError("--pac-now takes YYYY-MM-DDTHH:MM:SS, with a Z for GMT");
  }
  at.tm_year -= 1900;
  at.tm_mon -= 1;
  at.tm_isdst = -1;
  const std::time_t seconds = read == 7 ? timegm(&at) : std::mktime(&at);
  return std::chrono::system_clock::from_time_t(seconds);
}

PacOptions pacOptions(const Options& options) {
  PacOptions pac;
  pac.helperPath = helperPath();
  pac.nameLookups = !options.pacNoDns;
  pac.myIpAddress = options.pacMyIp;
  if (options.pacTimeout > 0) pac.timeout = std::chrono::milliseconds(options.pacTimeout);
  if (!options.pacNow.empty()) {
    const auto now = timeOf(options.pacNow);
    pac.clock = [now] { return now; };
  }
  return pac;
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  appendVisibleText(out, text);
  return out + "\"";
}

// The lines of --explain for one evaluation.
std::vector<std::string> explanationOf(const PacEvaluation& evaluation) {
  std::vector<std::string> lines;
  lines.push_back("script saw: url " + quoted(evaluation.url) + ", host " +
                  quoted(evaluation.host));
  for (const PacLookUp& lookUp : evaluation.lookUps) {
    lines.push_back("look-up: " + quoted(lookUp.name) + " gives " +
                    (lookUp.addresses.empty() ? std::string("nothing") : lookUp.addresses));
  }
  if (!evaluation.returned.empty() || evaluation.entries.size() > 0) {
    lines.push_back("returned: " + quoted(evaluation.returned));
  }
  for (const PacEntry& entry : evaluation.entries) {
    lines.push_back("entry " + quoted(entry.text) +
                    (entry.kept ? std::string(": kept") : ": left out, " + entry.why));
  }
  if (evaluation.failed) {
    lines.push_back("failed: " + evaluation.failure + ", so " +
                    (evaluation.answer.empty() ? "nothing is proposed" : "DIRECT, as asked"));
  }
  lines.push_back("took " + std::to_string(evaluation.duration.count() / 1000) + "." +
                  std::to_string(evaluation.duration.count() % 1000 / 100) + " ms");
  return lines;
}

// A finding of --check --pac: its code, what it concerns and one sentence, tab-separated, each
// escaped so that the line stays one.
std::string line(std::string_view code, std::string_view subject, std::string_view message) {
  std::string text(code);
  text += '\t';
  appendVisibleText(text, subject.empty() ? std::string_view("-") : subject);
  text += '\t';
  appendVisibleText(text, message);
  return text + '\n';
}

// --check --pac: what the script's author would want to know, from a sample of URLs.
int checkScript(const std::shared_ptr<PacSelector>& selector, Output& output) {
  const char* const sample[] = {"http://www.example.com/",    "https://www.example.org/",
                                "http://intranet/",           "http://10.1.2.3/",
                                "http://build.corp.example/", "ftp://files.example.net/"};
  std::vector<std::string> findings;
  bool lookUpEach = true;
  std::string firstAnswer;
  bool allSame = true;
  bool first = true;
  std::vector<std::string> reported;
  for (const char* url : sample) {
    const PacEvaluation evaluation = selector->evaluate(url);
    lookUpEach = lookUpEach && !evaluation.lookUps.empty();
    std::string answer;
    appendVisiblePacAnswer(answer, evaluation.answer);
    if (first) firstAnswer = answer;
    allSame = allSame && answer == firstAnswer;
    first = false;
    for (const PacEntry& entry : evaluation.entries) {
      std::string finding;
      if (!entry.kept) {
        finding = line("pac-entry-unused", entry.text, "nothing here can use it: " + entry.why);
      } else if ((entry.text.rfind("PROXY", 0) == 0 || entry.text.rfind("proxy", 0) == 0) &&
                 entry.text.find(':') == std::string::npos) {
        finding = line("pac-proxy-no-port", entry.text,
                       "it names no port, so port 80 is taken; write the port");
      }
      if (!finding.empty() &&
          std::find(reported.begin(), reported.end(), finding) == reported.end()) {
        reported.push_back(finding);
      }
    }
    if (evaluation.failed) {
      const std::string finding = line("pac-failed", url, evaluation.failure);
      if (std::find(reported.begin(), reported.end(), finding) == reported.end()) {
        reported.push_back(finding);
      }
    }
  }
  if (lookUpEach) {
    reported.push_back(line("pac-lookup-every-url", "",
                            "it looks a name up for every URL, which makes every request wait "
                            "for the resolver; test the host by name first"));
  }
  if (allSame) {
    reported.push_back(line("pac-same-answer", firstAnswer,
                            "it answers the same for every URL of the sample, which a plain "
                            "setting could say"));
  }
  std::string text;
  for (const std::string& finding : reported) text += finding;
  output.write(text);
  output.flush();
  return reported.empty() ? 0 : 1;
}

}  // namespace

std::shared_ptr<ProxySelector> scriptSelector(const std::string& script, const std::string& name,
                                              const Options& options, std::string*) {
  try {
    return pacProxySelector(script, pacOptions(options));
  } catch (const std::invalid_argument& refused) {
    throw std::runtime_error(name + ": " + refused.what());
  }
}

int pacMode(const Options& options, Output& output) {
  if (options.reading.reading != ProxyReading::Library || !options.proxies.empty() ||
      !options.environ.empty()) {
    throw UsageError("--pac cannot be combined with --reading, --proxy or --environ");
  }
  const std::string script = readScript(options.pac);
  std::shared_ptr<PacSelector> selector;
  try {
    selector = pacProxySelector(script, pacOptions(options));
  } catch (const std::invalid_argument& refused) {
    throw std::runtime_error(options.pac + ": " + refused.what());
  }
  if (options.check) {
    if (!options.urls.empty()) throw UsageError("--check takes no URLs");
    return checkScript(selector, output);
  }
  std::string text;
  const JsonEntryWriter json(options.explain ? 4 : 2);
  std::size_t printed = 0;
  if (options.json) output.write("[");
  const auto answer = [&](const std::string& url) {
    const PacEvaluation evaluation = selector->evaluate(url);
    const std::string shown = url.find('@') == std::string::npos ? url : maskUserInfo(url);
    text.clear();
    if (options.json) {
      std::vector<std::string> lines;
      if (options.explain) lines = explanationOf(evaluation);
      std::string proxies;
      json.appendProxies(proxies, evaluation.answer);
      text += printed++ == 0 ? "\n" : ",\n";
      text.append(options.explain ? 4 : 2, ' ');
      json.append(text, shown, proxies, options.explain ? &lines : nullptr);
    } else {
      appendVisibleText(text, shown);
      text += '\t';
      appendVisiblePacAnswer(text, evaluation.answer);
      text += '\n';
      if (options.explain) {
        for (const std::string& line : explanationOf(evaluation)) {
          text += "  ";
          text += line;
          text += '\n';
        }
      }
    }
    output.write(text);
  };
  if (!options.urls.empty()) {
    for (const std::string& url : options.urls) answer(url);
  } else {
    LineReader input(STDIN_FILENO, output);
    std::string line;
    while (input.next(line)) {
      if (!line.empty()) answer(line);
    }
  }
  if (options.json) output.write(printed == 0 ? "]\n" : "\n]\n");
  output.flush();
  return 0;
}

}  // namespace foundation::httpproxy::tool
