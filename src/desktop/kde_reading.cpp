// What KProtocolManager reads (kio src/core/kprotocolmanager.cpp, KF5 5.103 and 5.116):
// - KSharedConfig::openConfig("kioslaverc", KConfig::NoGlobals): the file in every folder of
//   QStandardPaths::GenericConfigLocation (XDG_CONFIG_HOME, then XDG_CONFIG_DIRS), the most
//   important last, never kdeglobals;
// - proxyType(): readEntry("ProxyType", 0), 0 none, 1 manual, 2 PAC, 3 WPAD, 4 environment;
// - proxyFor(scheme): readEntry(adjustProtocol(scheme) + "Proxy"), webdav read as http and
//   webdavs as https; a value whose last blank is followed by digits alone has that blank read as
//   ':', and any other value with a blank is cleared;
// - noProxyFor(): readEntry("NoProxyFor"), the name of a variable in the environment mode;
// - useReverseProxy(): readEntry("ReversedException", false);
// - proxyConfigScript(): readEntry("Proxy Config Script").
#include <algorithm>
#include <cctype>
#include <utility>

#include "desktop/kconfig.h"
#include "desktop/kde.h"
#include "httpproxy/diagnostics.h"

namespace foundation::httpproxy::desktop {

namespace {

// proxyFor()'s reading of a value written "host port".
std::string hostPort(const std::string& value) {
  const std::size_t blank = value.rfind(' ');
  if (blank == std::string::npos) return value;
  const std::string port = value.substr(blank + 1);
  if (!std::all_of(port.begin(), port.end(),
                   [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; })) {
    return "";
  }
  return value.substr(0, blank) + ":" + port;
}

// QString::toInt() of a KConfig value, with KConfig's default when it is not a number.
int toInt(const std::string& text, int fallback) {
  const std::string number = kdeTrimmed(text);
  if (number.empty()) return fallback;
  std::size_t at = number[0] == '-' || number[0] == '+' ? 1 : 0;
  if (at == number.size()) return fallback;
  long value = 0;
  for (; at < number.size(); ++at) {
    if (!std::isdigit(static_cast<unsigned char>(number[at]))) return fallback;
    value = value * 10 + (number[at] - '0');
    if (value > 0x7fffffffL) return fallback;
  }
  return number[0] == '-' ? static_cast<int>(-value) : static_cast<int>(value);
}

// KConfigGroup::readEntry(key, bool): "true", "on", "yes" or a number other than 0.
bool toBool(const std::string& text) {
  const std::string word = kdeLower(kdeTrimmed(text));
  if (word == "true" || word == "on" || word == "yes") return true;
  return toInt(word, 0) != 0;
}

}  // namespace

KdeReading readKde(const Places& places, KdeVersion version) {
  KdeReading reading;
  reading.version = version;
  KConfig config;
  std::vector<std::string> folders = places.configDirs();
  std::reverse(folders.begin(), folders.end());
  folders.push_back(places.configHome());
  for (const std::string& folder : folders) {
    const std::string file = joinPath(folder, "kioslaverc");
    const std::optional<std::string> text = readFileIfAny(file);
    reading.lines.push_back("kioslaverc: " + file + (text ? "" : ", which does not exist"));
    if (text) config.layer(*text, file);
  }
  const std::map<std::string, KConfigEntry>& group = config.group("Proxy Settings");
  const auto entry = [&](const std::string& key, bool show = true) -> std::string {
    const auto found = group.find(key);
    DesktopValue value;
    value.key = key;
    if (found == group.end()) {
      value.isDefault = true;
      value.where = "[Proxy Settings] " + key + " (not set)";
    } else {
      value.value = found->second.value;
      value.file = found->second.file;
      value.where = "[Proxy Settings] " + key + (found->second.immutable ? " (immutable)" : "");
    }
    const std::string raw = value.value;
    value.value = maskPassword(raw);
    if (show) reading.values.push_back(std::move(value));
    return raw;
  };
  reading.proxyType = toInt(entry("ProxyType"), 0);
  static constexpr const char* kModes[] = {"none", "manual", "pac", "wpad", "environment"};
  reading.mode = reading.proxyType >= 0 && reading.proxyType <= 4
                     ? kModes[reading.proxyType]
                     : "none (ProxyType " + std::to_string(reading.proxyType) + ")";
  const bool environment = reading.proxyType == 4;
  for (const auto& [key, value] : group) {
    if (key.size() <= 5 || key.compare(key.size() - 5, 5, "Proxy") != 0) continue;
    entry(key);
    const std::string scheme = key.substr(0, key.size() - 5);
    std::string read = hostPort(value.value);
    if (environment && scheme == "socks") reading.socksNamed = !read.empty();
    if (environment && !read.empty()) {
      read = kdeTrimmed(places.variable(read).value_or(""));
      reading.lines.push_back("environment: " + key + " names " + hostPort(value.value) +
                              (read.empty() ? ", which is not set" : ""));
    }
    reading.proxies[scheme] = read;
    if (!read.empty()) reading.shownProxies.emplace_back(scheme, maskPassword(read));
  }
  reading.noProxyForText = entry("NoProxyFor");
  if (environment && !reading.noProxyForText.empty()) {
    const std::string name = reading.noProxyForText;
    reading.noProxyForText = places.variable(name).value_or("");
    reading.lines.push_back("environment: NoProxyFor names " + name +
                            (reading.noProxyForText.empty() ? ", which is not set" : ""));
  }
  const std::string list = kdeLower(reading.noProxyForText);
  std::size_t start = 0;
  while (start < list.size()) {
    const std::size_t end = std::min(list.find_first_of(", ", start), list.size());
    if (end > start) reading.noProxyFor.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  reading.reversedException = toBool(entry("ReversedException"));
  reading.autoconfigUrl = entry("Proxy Config Script");
  return reading;
}

}  // namespace foundation::httpproxy::desktop
