/*
 * Answers URLs from the desktop's proxy settings and gives the findings about them. readDesktop()
 * reads the settings and, where they name a PAC script that can be obtained, constructs them again
 * with a selector for that script. desktopMode() then asks that one result about each URL, through
 * its selector or through explain(), and writes text or JSON as it goes. desktopFindings() shares
 * readDesktop() when a desktop was asked for, and otherwise looks at the session's own.
 */
#include "desktop_mode.h"

#include <unistd.h>

#include <httpproxy/desktop.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop_fetch.h"
#include "json_text.h"
#include "pac_mode.h"
#include "proxy_text.h"
#include "visible_text.h"

namespace foundation::httpproxy::tool {

namespace {

// 5 MiB (5242880 bytes), the same limit for a script read from a file and for one fetched.
constexpr std::size_t kMostScript = std::size_t{5} << 20;
constexpr long kFetchSeconds = 10;

// The settings, and the PAC script's selector where they name a script the command can read.
struct Desktop {
  std::shared_ptr<DesktopProxySettings> settings;
  // What became of the script, for --explain; empty when the mode uses no script or its URL is
  // empty.
  std::vector<std::string> scriptLines;
};

Desktop readDesktop(const Options& options) {
  DesktopOptions wanted;
  wanted.name = options.desktopName;
  Desktop desktop;
  // Constructed without a selector first, because only the settings tell whether there is a script
  // and where it lies.
  desktop.settings = std::make_shared<DesktopProxySettings>(wanted);
  const DesktopSettings& read = desktop.settings->settings();
  if (read.mode != "auto" && read.mode != "pac") return desktop;
  const std::string& url = read.autoconfigUrl;
  // For the lines shown to the user; reading and fetching use the URL as it stands.
  const std::string shown = maskUserInfo(url);
  std::string script;
  std::string how;
  if (url.rfind("file://", 0) == 0) {
    try {
      script = readRegularFile(url.substr(7), kMostScript);
    } catch (const std::exception& failed) {
      desktop.scriptLines.push_back("script: " + shown + " cannot be read (" + failed.what() +
                                    "), so nothing is proposed");
      return desktop;
    }
    how = "read by this command";
  } else if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0) {
    std::string why;
    std::optional<std::string> fetched = fetchScript(url, kMostScript, kFetchSeconds, &why);
    if (!fetched) {
      desktop.scriptLines.push_back("script: " + shown + " was not fetched (" + why +
                                    "), so nothing is proposed");
      return desktop;
    }
    script = std::move(*fetched);
    how = "fetched by this command directly, without a proxy, with libcurl";
  } else {
    if (!url.empty()) {
      desktop.scriptLines.push_back("script: " + shown +
                                    " is neither a file:// nor an http(s) URL, so nothing is "
                                    "proposed");
    }
    return desktop;
  }
  std::string why;
  wanted.pacSelector = scriptSelector(script, shown, options, &why);
  // Without a selector the settings stay as first constructed, and the line says why the script
  // has no part in them.
  if (!wanted.pacSelector) {
    desktop.scriptLines.push_back("script: " + shown + " is not evaluated: " + why);
    return desktop;
  }
  // The selector goes in through the options, so the settings are constructed anew; both the
  // answers and the explanations then come from this object.
  desktop.settings = std::make_shared<DesktopProxySettings>(wanted);
  desktop.scriptLines.push_back("script: " + shown + ", " + how +
                                " and evaluated in the sandboxed PAC helper");
  return desktop;
}

std::vector<std::string> startLines(const Desktop& desktop) {
  const DesktopSettings& read = desktop.settings->settings();
  std::vector<std::string> lines = {"desktop reading: " + read.desktop};
  lines.insert(lines.end(), read.lines.begin(), read.lines.end());
  for (const DesktopValue& value : read.values) {
    // A value from a file reads "key = value (file where)", any other "key = value (where)".
    lines.push_back(value.key + " = " + value.value + " (" +
                    (value.file.empty() ? value.where : value.file + " " + value.where) + ")");
  }
  lines.insert(lines.end(), desktop.scriptLines.begin(), desktop.scriptLines.end());
  return lines;
}

}  // namespace

int desktopMode(const Options& options, Output& output) {
  // Refused before the settings are read or anything is written.
  if (!options.pac.empty() || !options.proxies.empty() ||
      options.reading.reading != ProxyReading::Library) {
    throw UsageError("--desktop cannot be combined with --pac, --proxy or --reading");
  }
  const Desktop desktop = readDesktop(options);
  const std::shared_ptr<ProxySelector> selector = desktop.settings->selector();
  // With --explain the answers lie one level deeper, inside the object that also holds the
  // lookups.
  const std::size_t indent = options.explain ? 4 : 2;
  const JsonEntryWriter json(indent);
  std::string text;
  if (options.explain) {
    const std::vector<std::string> lines = startLines(desktop);
    if (options.json) {
      std::vector<std::string> shown;
      for (const std::string& line : lines) {
        std::string visible;
        appendVisibleText(visible, line);
        shown.push_back(visible);
      }
      text += "{\n  \"lookups\": ";
      appendJsonLines(text, shown, 2);
      text += ",\n  \"answers\": [";
    } else {
      text += "read when the command started:\n";
      for (const std::string& line : lines) {
        text += "  ";
        appendVisibleText(text, line);
        text += '\n';
      }
    }
  } else if (options.json) {
    text += "[";
  }
  // The opening goes out before the first URL, so that answers can follow one at a time without
  // being collected.
  output.write(text);
  std::size_t printed = 0;
  const auto answer = [&](const std::string& url) {
    ProxyList proxies;
    std::vector<std::string> lines;
    if (options.explain) {
      DesktopExplanation explanation = desktop.settings->explain(url);
      proxies = std::move(explanation.answer);
      lines = std::move(explanation.lines);
      lines.insert(lines.begin(), "the desktop answers " + explanation.desktopAnswer);
    } else {
      proxies = selector->select(url);
    }
    // A URL without '@' holds no user information, so the masking is spared.
    const std::string shown = url.find('@') == std::string::npos ? url : maskUserInfo(url);
    text.clear();
    if (options.json) {
      std::string entries;
      json.appendProxies(entries, proxies);
      // The separator comes before each entry, as the number of URLs on standard input is not
      // known ahead: the first gets a line end, later ones a comma too.
      text += printed++ == 0 ? "\n" : ",\n";
      text.append(indent, ' ');
      json.append(text, shown, entries, options.explain ? &lines : nullptr);
    } else {
      appendVisibleText(text, shown);
      text += '\t';
      appendVisiblePacAnswer(text, proxies);
      text += '\n';
      for (const std::string& line : lines) {
        text += "  ";
        appendVisibleText(text, line);
        text += '\n';
      }
    }
    output.write(text);
  };
  forEachUrl(options.urls, output, answer);
  if (options.json) {
    // When standard input gave no URL, `printed` is still 0 and the bracket closes right after the
    // opening one, as "[]".
    if (options.explain) {
      output.write(printed == 0 ? "]\n}\n" : "\n  ]\n}\n");
    } else {
      output.write(printed == 0 ? "]\n" : "\n]\n");
    }
  }
  // Writes what is still buffered while a failure can still throw; otherwise status 0 could be
  // returned for output that was lost.
  output.flush();
  return 0;
}

std::vector<ProxyFinding> desktopFindings(const Options& options) {
  if (options.desktop) return readDesktop(options).settings->findings();
  const char* current = std::getenv("XDG_CURRENT_DESKTOP");
  // Outside a recognised desktop session --check gets nothing from here, rather than a finding
  // about settings that are not in use.
  if (current == nullptr || detectedDesktop(current).empty()) return {};
  try {
    return DesktopProxySettings().findings();
  } catch (const std::exception& failed) {
    ProxyFinding finding;
    finding.code = "desktop-unreadable";
    finding.variable = "XDG_CURRENT_DESKTOP";
    finding.value = current;
    finding.message = std::string("the desktop's proxy settings cannot be read: ") + failed.what();
    return {finding};
  }
}

}  // namespace foundation::httpproxy::tool
