#include "pac_mode.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <httpproxy/diagnostics.h>
#include <httpproxy/pac.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "httpproxy_version.h"
#include "io.h"
#include "json_text.h"
#include "proxy_text.h"
#include "visible_text.h"

namespace foundation::httpproxy::tool {

namespace {

// The script, read as --environ reads its file, and refused as it is past the library's limit of
// 4 MiB (httpproxy/pac.h), so that every file the command will not take gives status 2.
std::string readScript(const std::string& path) {
  try {
    return readRegularFile(path, std::size_t{4} << 20);
  } catch (const FileRefused& refused) {
    throw UsageError(std::string("--pac: ") + refused.what());
  } catch (const IoError& failed) {
    throw IoError(std::string("--pac: ") + failed.what());
  }
}

// The helper beside the installed command (bin/../lib/.../httpproxy/), or beside the command in
// the build tree; when neither is there, the installed one's place, as an absolute path, for the
// library's failure to name.
std::string helperPath() {
  char self[4096];
  const ssize_t size = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (size <= 0) return {};
  const std::filesystem::path directory =
      std::filesystem::path(std::string(self, static_cast<std::size_t>(size))).parent_path();
  const std::filesystem::path installed =
      (directory / std::string(kInstalledPacHelper)).lexically_normal();
  for (const std::filesystem::path& candidate :
       {installed, (directory / "../httpproxy/httpproxy-pac-helper").lexically_normal()}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return installed.string();
}

// --pac-now: "YYYY-MM-DDTHH:MM:SS", local time, or with a trailing 'Z', GMT.
std::chrono::system_clock::time_point timeOf(const std::string& text) {
  std::tm at{};
  char zone = '\0';
  char rest = '\0';
  const int read = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%c", &at.tm_year, &at.tm_mon,
                               &at.tm_mday, &at.tm_hour, &at.tm_min, &at.tm_sec, &zone, &rest);
  if ((read != 6 && read != 7) || (read == 7 && zone != 'Z') || at.tm_mon < 1 || at.tm_mon > 12 ||
      at.tm_mday < 1 || at.tm_mday > 31 || at.tm_hour > 23 || at.tm_min > 59 || at.tm_sec > 59) {
    throw UsageError("--pac-now takes YYYY-MM-DDTHH:MM:SS, with a Z for GMT");
  }
  at.tm_year -= 1900;
  at.tm_mon -= 1;
  // timegm() carries a day past the month's end into the next month: a date that comes back
  // changed does not exist (2027-02-31).
  std::tm date = at;
  timegm(&date);
  if (date.tm_mday != at.tm_mday || date.tm_mon != at.tm_mon) {
    throw UsageError("--pac-now: " + text.substr(0, 10) + " is no date");
  }
  at.tm_isdst = -1;
  const std::time_t seconds = read == 7 ? timegm(&at) : std::mktime(&at);
  return std::chrono::system_clock::from_time_t(seconds);
}

PacOptions pacOptions(const Options& options) {
  PacOptions pac;
  pac.helperPath = helperPath();
  pac.nameLookups = !options.pacNoDns;
  in6_addr address{};
  if (!options.pacMyIp.empty() && inet_pton(AF_INET, options.pacMyIp.c_str(), &address) != 1 &&
      inet_pton(AF_INET6, options.pacMyIp.c_str(), &address) != 1) {
    throw UsageError("--pac-my-ip takes an IPv4 or IPv6 address");
  }
  pac.myIpAddress = options.pacMyIp;
  if (options.pacTimeout > 0) pac.timeout = std::chrono::milliseconds(options.pacTimeout);
  if (!options.pacNow.empty()) {
    const auto now = timeOf(options.pacNow);
    pac.clock = [now] { return now; };
  }
  return pac;
}

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// The lines of --explain for one evaluation, before they are made visible.
std::vector<std::string> explanationOf(const PacEvaluation& evaluation,
                                       const std::vector<std::string>& alerts) {
  std::vector<std::string> lines;
  if (!evaluation.url.empty()) {
    lines.push_back("script saw: url " + inQuotes(evaluation.url) + ", host " +
                    inQuotes(evaluation.host));
  }
  for (const PacLookUp& lookUp : evaluation.lookUps) {
    lines.push_back("look-up: " + inQuotes(lookUp.name) + " gives " +
                    (lookUp.addresses.empty() ? std::string("nothing") : lookUp.addresses));
  }
  for (const std::string& alert : alerts) lines.push_back("alert: " + inQuotes(alert));
  if (!evaluation.returned.empty() || evaluation.entries.size() > 0) {
    lines.push_back("returned: " + inQuotes(evaluation.returned));
  }
  for (const PacEntry& entry : evaluation.entries) {
    lines.push_back("entry " + inQuotes(entry.text) +
                    (entry.kept ? std::string(": kept") : ": left out, " + entry.why));
  }
  if (evaluation.failed) {
    lines.push_back("failed: " + evaluation.failure + ", so " +
                    (evaluation.answer.empty() ? "nothing is proposed" : "DIRECT, as asked"));
  }
  lines.push_back("took " + std::to_string(evaluation.duration.count() / 1000) + "." +
                  std::to_string(evaluation.duration.count() % 1000 / 100) + " ms");
  // The library writes each text as one line; what it leaves for a program to show (C1 controls,
  // bidirectional overrides, bytes that are no UTF-8) is escaped here as every format escapes it.
  for (std::string& line : lines) {
    std::string shown;
    appendVisibleText(shown, line);
    line = std::move(shown);
  }
  return lines;
}

// A URL as it is echoed: without its user information, and where the URL's parse finds none but
// a ':' after any "scheme://" stands before a '@' ("http:/alice:pw@host/", which the script is not
// shown), with the password stretch that every echoed value hides.
std::string shownUrl(const std::string& url) {
  const std::size_t at = url.rfind('@');
  if (at == std::string::npos) return url;
  std::string shown = maskUserInfo(url);
  const std::size_t separator = url.find("://");
  const std::size_t from = separator == std::string::npos ? 0 : separator + 3;
  if (shown == url && url.find(':', from) < at) shown = maskPassword(url);
  return shown;
}

// One line on standard error for each distinct reason an evaluation failed, as it first fails.
class FailureReport {
 public:
  void add(const std::string& url, const PacEvaluation& evaluation) {
    failed = true;
    if (std::find(reasons.begin(), reasons.end(), evaluation.failure) != reasons.end()) return;
    reasons.push_back(evaluation.failure);
    std::string line = "httpproxy: the script failed for ";
    appendVisibleText(line, shownUrl(url));
    line += ": ";
    appendVisibleText(line, evaluation.failure);
    line += '\n';
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
  }
  [[nodiscard]] bool any() const { return failed; }

 private:
  bool failed = false;
  std::vector<std::string> reasons;
};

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

// Whether `host` is an IPv4 or IPv6 address, which a script needs no look-up to test.
bool isAddress(const std::string& host) {
  in6_addr address{};
  return inet_pton(AF_INET, host.c_str(), &address) == 1 ||
         inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

// --check --pac: what the script's author would want to know, from a sample of URLs and the
// user's own.
int checkScript(const std::shared_ptr<PacSelector>& selector, const std::vector<std::string>& urls,
                Output& output) {
  std::vector<std::string> sample = {"http://www.example.com/",    "https://www.example.org/",
                                     "http://intranet/",           "http://10.1.2.3/",
                                     "http://build.corp.example/", "ftp://files.example.net/"};
  sample.insert(sample.end(), urls.begin(), urls.end());
  bool lookUpEach = true;
  std::string hostLookedUp;  // a URL for which the script looked up the request's own host
  std::string firstAnswer;
  bool allSame = true;
  bool allFailed = true;
  bool first = true;
  std::vector<std::string> reported;
  const auto report = [&reported](std::string finding) {
    if (std::find(reported.begin(), reported.end(), finding) == reported.end()) {
      reported.push_back(std::move(finding));
    }
  };
  for (const std::string& url : sample) {
    const PacEvaluation evaluation = selector->evaluate(url);
    lookUpEach = lookUpEach && !evaluation.lookUps.empty();
    if (hostLookedUp.empty() && !isAddress(evaluation.host)) {
      for (const PacLookUp& lookUp : evaluation.lookUps) {
        if (!evaluation.host.empty() && lookUp.name == evaluation.host) hostLookedUp = url;
      }
    }
    std::string answer;
    appendVisiblePacAnswer(answer, evaluation.answer);
    if (first) firstAnswer = answer;
    allSame = allSame && answer == firstAnswer;
    allFailed = allFailed && evaluation.failed;
    first = false;
    for (const PacEntry& entry : evaluation.entries) {
      if (!entry.kept) {
        report(line("pac-entry-unused", entry.text, "nothing here can use it: " + entry.why));
      } else if ((entry.text.rfind("PROXY", 0) == 0 || entry.text.rfind("proxy", 0) == 0) &&
                 entry.text.find(':') == std::string::npos) {
        report(line("pac-proxy-no-port", entry.text,
                    "it names no port, so port 80 is taken; write the port"));
      }
    }
    if (evaluation.failed) report(line("pac-failed", shownUrl(url), evaluation.failure));
  }
  if (lookUpEach || !hostLookedUp.empty()) {
    reported.push_back(line("pac-lookup-every-url", hostLookedUp,
                            std::string(lookUpEach ? "it looks a name up for every URL"
                                                   : "it looks up the request's own host") +
                                ", which makes every request wait for the resolver; test the "
                                "host by name first"));
  }
  if (allSame && !allFailed) {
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
  if (options.check) return checkScript(selector, options.urls, output);
  std::string text;
  const JsonEntryWriter json(options.explain ? 4 : 2);
  std::size_t printed = 0;
  FailureReport failures;
  if (options.json) output.write("[");
  std::vector<std::string> alerts;
  const auto answer = [&](const std::string& url) {
    alerts.clear();
    const PacEvaluation evaluation =
        options.explain ? evaluateWithAlerts(*selector, url, alerts) : selector->evaluate(url);
    if (evaluation.failed) failures.add(url, evaluation);
    const std::string shown = shownUrl(url);
    text.clear();
    if (options.json) {
      std::vector<std::string> lines;
      if (options.explain) lines = explanationOf(evaluation, alerts);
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
        for (const std::string& line : explanationOf(evaluation, alerts)) {
          text += "  ";
          text += line;
          text += '\n';
        }
      }
    }
    output.write(text);
  };
  forEachUrl(options.urls, output, answer);
  if (options.json) output.write(printed == 0 ? "]\n" : "\n]\n");
  output.flush();
  return failures.any() ? 1 : 0;
}

}  // namespace foundation::httpproxy::tool
