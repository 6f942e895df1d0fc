// GNOME's proxy settings as glib-networking's GNOME resolver reads them (proxy/gnome/
// gproxyresolvergnome.c, update_settings(), 2.74 and 2.80, the same code) through GSettings, and
// its answers, which GLib's GSimpleProxyResolver gives (gio/gsimpleproxyresolver.c in 2.74 and
// 2.84, Debian 12's and 13's GLib).
#ifndef HTTPPROXY_SRC_DESKTOP_GNOME_H
#define HTTPPROXY_SRC_DESKTOP_GNOME_H

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/files.h"
#include "httpproxy/desktop.h"

namespace foundation::httpproxy::desktop {

class GnomeIgnoreIndex;

enum class GnomeVersion {
  V2_74,  // Debian 12: glib-networking 2.74, GLib 2.74
  V2_80,  // Debian 13: glib-networking 2.80, GLib 2.84
};

struct GnomeEndpoint {
  std::string host;
  int port = 0;
};

// The values update_settings() reads, and where each came from.
struct GnomeReading {
  GnomeVersion version = GnomeVersion::V2_80;
  std::string mode = "none";
  std::string autoconfigUrl;
  std::vector<std::string> ignoreHosts;
  bool ignoreHostsIsDefault = true;
  bool useSameProxy = true;
  GnomeEndpoint http, https, ftp, socks;
  bool useAuthentication = false;
  std::string user, password;
  std::vector<DesktopValue> values;
  std::vector<std::string> lines;
};

// Reads the settings where GSettings finds them: the schemas' defaults (gschemas.compiled in
// GSETTINGS_SCHEMA_DIR, XDG_DATA_HOME and each of XDG_DATA_DIRS, the first holding a schema
// giving it whole), then the backend GSETTINGS_BACKEND names (dconf by default, with its profile's
// databases and locks; "keyfile"; "memory", which holds nothing). Throws std::runtime_error for a
// missing schema or a malformed file.
GnomeReading readGnome(const Places& places, GnomeVersion version);

// One entry of ignore-hosts as GSimpleProxyResolver's reparse_ignore_hosts() reads it.
struct GnomeIgnoreEntry {
  std::string written;  // as the list writes it
  enum class Kind { Mask, Domain, Refused } kind = Kind::Domain;
  // A mask: the address's family, bytes and prefix length.
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};
  unsigned length = 0;
  // A domain: the name compared with the host's end, and the port it needs, 0 for any.
  std::string name;
  unsigned port = 0;
};

// The list as the resolver holds it. A domain entry left empty ("", "*.", ".") ends the domain
// entries that the resolver compares, as its zero length ends its array.
std::vector<GnomeIgnoreEntry> parseIgnoreHosts(const std::vector<std::string>& hosts);

// How the selector decided, for explanations.
struct GnomeDecision {
  ProxyList answer;
  std::string desktopAnswer;
  std::optional<std::string> matchedEntry;
  std::vector<std::string> lines;
};

class GnomeSelector final : public ProxySelector {
 public:
  GnomeSelector(const GnomeReading& reading, std::shared_ptr<ProxySelector> pac);
  [[nodiscard]] ProxyList select(const std::string& url) const override;
  // The decision select() makes, with the lines that explain it when `explain` is set.
  [[nodiscard]] GnomeDecision decide(const std::string& url, bool explain) const;

 private:
  struct Target {
    std::string text;  // as the resolver answers it: "http://p:3128", "direct://"
    ProxyList answer;  // in this library's shape
    std::string why;   // why this library answers it so, for explanations
  };
  // Whether ignore-hosts sends `host` direct; the entry that does into `matched` unless null.
  [[nodiscard]] bool ignored(std::string_view host, int port,
                             std::optional<std::string>* matched) const;
  // The answer of a URL of `scheme` outside mode auto, and how it is chosen into `how` (when not
  // null; left as it is in mode none).
  [[nodiscard]] const Target* targetFor(std::string_view scheme, const char** how) const;

  GnomeVersion version;
  std::string mode;
  bool manual = false;
  bool automatic = false;
  std::vector<GnomeIgnoreEntry> ignore;
  std::shared_ptr<const GnomeIgnoreIndex> index;
  std::optional<Target> http, https, ftp;
  Target fallback;  // the default proxy: socks, else http with use-same-proxy, else direct
  std::shared_ptr<ProxySelector> pac;
  std::string autoconfigUrl;
};

}  // namespace foundation::httpproxy::desktop

#endif  // HTTPPROXY_SRC_DESKTOP_GNOME_H
