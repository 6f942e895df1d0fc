// KDE's proxy settings as KF5's KProtocolManager reads them (kio src/core/kprotocolmanager.cpp,
// 5.103 and 5.116, whose proxy code is the same): [Proxy Settings] of kioslaverc, and the
// answers of proxiesForUrl(), shouldIgnoreProxyFor() and revmatch().
#ifndef HTTPPROXY_SRC_DESKTOP_KDE_H
#define HTTPPROXY_SRC_DESKTOP_KDE_H

#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/files.h"
#include "httpproxy/desktop.h"

namespace foundation::httpproxy::desktop {

// KConfig's values as KIO reads them: lower-cased in the C locale's way, and trimmed of blanks.
inline std::string kdeLower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
inline std::string kdeTrimmed(const std::string& text) {
  const std::size_t start = text.find_first_not_of(" \t\n\r\f\v");
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(" \t\n\r\f\v") - start + 1);
}

class KdeSuffixIndex;

enum class KdeVersion { V5_103, V5_116 };

struct KdeReading {
  KdeVersion version = KdeVersion::V5_116;
  int proxyType = 0;
  std::string mode = "none";
  // Each "<scheme>Proxy" key as proxyFor() makes it ("host port" read as "host:port"); in the
  // environment mode, the value of the variable it names, trimmed.
  std::map<std::string, std::string> proxies;
  std::vector<std::pair<std::string, std::string>> shownProxies;
  std::string noProxyForText;           // the list as written (the variable's value, mode 4)
  std::vector<std::string> noProxyFor;  // split on ',' and blanks, trimmed, lower-cased
  bool reversedException = false;
  // In the environment mode, socksProxy names a variable: "socks://" and its value (without a
  // scheme) are appended even when that variable is not set.
  bool socksNamed = false;
  std::string autoconfigUrl;
  std::vector<DesktopValue> values;
  std::vector<std::string> lines;
};

// Reads kioslaverc from each of XDG_CONFIG_DIRS, the last first, then XDG_CONFIG_HOME. Throws
// std::runtime_error for a file that exists but cannot be read.
KdeReading readKde(const Places& places, KdeVersion version);

struct KdeDecision {
  ProxyList answer;
  std::string desktopAnswer;
  std::optional<std::string> matchedEntry;
  std::vector<std::string> lines;
};

// An address range of NoProxyFor, as QHostAddress::parseSubnet() reads it.
struct KdeSubnet {
  std::string written;
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};
  unsigned length = 0;
};
std::optional<KdeSubnet> parseKdeSubnet(const std::string& entry);

// revmatch(host, list): whether one of the list's entries (separated by ',' or ' ') is a raw
// suffix of `host`; the entry is returned.
std::optional<std::string> kdeRevmatch(std::string_view host, std::string_view list);

class KdeSelector final : public ProxySelector {
 public:
  KdeSelector(const KdeReading& reading, std::shared_ptr<ProxySelector> pac,
              std::function<std::vector<std::string>(const std::string&)> resolver);
  [[nodiscard]] ProxyList select(const std::string& url) const override;
  [[nodiscard]] KdeDecision decide(const std::string& url, bool explain) const;

 private:
  // What a URL of one scheme is answered, built once.
  struct Target {
    ProxyList answer;
    std::string text;                // as KIO answers it, passwords as "***"
    std::vector<std::string> lines;  // why each entry is kept or ends the answer
  };
  static Target targetOf(const std::vector<std::string>& entries);

  int proxyType;
  std::map<std::string, std::string> proxies;
  std::map<std::string, Target, std::less<>> targets;
  Target fallback;
  std::shared_ptr<const KdeSuffixIndex> noProxy;  // without the address ranges
  std::vector<KdeSubnet> subnets;
  bool reversed;
  bool socksNamed;
  bool useNoProxyList;
  std::string autoconfigUrl;
  std::shared_ptr<ProxySelector> pac;
  std::function<std::vector<std::string>(const std::string&)> resolver;
};

}  // namespace foundation::httpproxy::desktop

#endif  // HTTPPROXY_SRC_DESKTOP_KDE_H
