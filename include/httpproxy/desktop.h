// The desktop's proxy settings, read as GNOME and KDE programs read them, from the desktop's own
// files (dconf's databases, GSettings' keyfile and schemas, KDE's kioslaverc) and without GLib,
// Qt or D-Bus, for a program that should go where the user's desktop programs go:
//
//   using namespace foundation::httpproxy;
//   const DesktopProxySettings desktop;                 // detected from XDG_CURRENT_DESKTOP
//   auto selector = desktop.selector();                 // GNOME's or KDE's answers
//   ProxyList answer = selector->select("https://example.com/");
//
// Everything is read when the settings are built; select() reads no file and looks nothing up
// (but through DesktopOptions::resolver, which only KDE's address ranges use). Answers are in
// this library's shape: the desktop's http://host:port is a Proxy, its direct connection is
// Proxy::NO_PROXY, and the first entry that this library cannot speak (a SOCKS or FTP proxy, or
// a URI the desktop's own clients could not connect through) ends the answer. docs/desktop.md
// gives each rule with its source and what is known to be answered otherwise.
#ifndef HTTPPROXY_DESKTOP_H
#define HTTPPROXY_DESKTOP_H

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "httpproxy/diagnostics.h"
#include "httpproxy/export.h"
#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"

namespace foundation::httpproxy {

// What is read, and how.
struct DesktopOptions {
  // "gnome" or "kde", the newest version each follows, or with a version: "gnome-2.74" (Debian
  // 12's glib-networking and GLib), "gnome-2.80" (Debian 13's), "kde-5.103", "kde-5.116" (KF5's
  // KIO of Debian 12 and 13). Empty: detected from XDG_CURRENT_DESKTOP, as the desktops do: GNOME
  // where it holds "GNOME" (case counts), KDE where one of its ':'-separated names is "KDE".
  std::string name;
  // The value of the environment variable `name`, or nullopt when it is not set; empty: the
  // process environment. Read: XDG_CURRENT_DESKTOP, HOME, XDG_CONFIG_HOME, XDG_CONFIG_DIRS,
  // XDG_DATA_HOME, XDG_DATA_DIRS, XDG_RUNTIME_DIR, DCONF_PROFILE, GSETTINGS_BACKEND,
  // GSETTINGS_SCHEMA_DIR, and, in KDE's environment mode, the variables its settings name.
  std::function<std::optional<std::string>(const std::string& name)> lookup;
  // The selector of the proxy auto-config script that the settings name (built with
  // httpproxy/pac.h from the script the caller fetched), for GNOME's mode auto and KDE's PAC
  // mode; null: those modes propose nothing, and the explanation says why.
  std::shared_ptr<ProxySelector> pacSelector;
  // The addresses of a name, as text; KDE tests its address-range entries of NoProxyFor against
  // a host's first address. Empty: names are never looked up, and such entries only match hosts
  // written as addresses. Called from select().
  std::function<std::vector<std::string>(const std::string& name)> resolver;
};

// One value of the settings and where it came from.
struct DesktopValue {
  std::string key;    // the desktop's name: "mode", "http.host" (GNOME), "ProxyType" (KDE)
  std::string value;  // as the desktop's tools print it; a password reads "***"
  std::string file;   // the file it was read from
  std::string where;  // its place in that file: "/system/proxy/mode", "[Proxy Settings] httpProxy"
  bool isDefault = false;  // the schema's default (GNOME) or a key that is not set (KDE)
};

// The settings as the desktop reads them.
struct DesktopSettings {
  std::string desktop;  // as DesktopOptions::name takes it, with the version: "gnome-2.80"
  // GNOME: "none", "manual" or "auto"; KDE: "none", "manual", "pac", "wpad" or "environment".
  std::string mode;
  // Each scheme's proxy as the desktop writes it ("http://proxy:3128", "socks://s:1080", a
  // password as "***"), in the desktop's order; KDE's environment mode: the variables' values.
  std::vector<std::pair<std::string, std::string>> proxies;
  std::vector<std::string> ignoreHosts;  // GNOME's ignore-hosts, KDE's NoProxyFor entries
  bool reversedException = false;        // KDE: NoProxyFor lists the only hosts proxied
  std::string autoconfigUrl;             // the PAC script's URL, "" for none (WPAD in GNOME)
  std::vector<DesktopValue> values;      // every value read, in reading order
  std::vector<std::string> lines;        // what was read: the files tried and what they held
};

// Why the desktop selector answers a URL as it does.
struct DesktopExplanation {
  ProxyList answer;           // exactly what the selector's select() answers
  std::string desktopAnswer;  // the desktop's own answer: "http://p:3128", "direct://", "DIRECT"
  std::optional<std::string> matchedEntry;  // the ignore or NoProxyFor entry that matched
  std::vector<std::string> lines;           // what `httpproxy --desktop --explain` prints
};

// The desktop's settings, read once. Copies share the reading; any number of threads may use one.
class HTTPPROXY_API DesktopProxySettings {
 public:
  // Reads the settings now, as DesktopOptions says. Throws std::invalid_argument for an unknown
  // name or version, or when no name is given and XDG_CURRENT_DESKTOP names neither desktop;
  // std::runtime_error, naming the file, for a file that cannot be read or is malformed (a
  // corrupt dconf database, schemas file or keyfile line), and when GNOME's proxy schemas are in
  // no gschemas.compiled (GIO cannot run without them).
  explicit DesktopProxySettings(const DesktopOptions& options = {});
  DesktopProxySettings(const DesktopProxySettings&);
  DesktopProxySettings(DesktopProxySettings&&) noexcept;
  DesktopProxySettings& operator=(const DesktopProxySettings&);
  DesktopProxySettings& operator=(DesktopProxySettings&&) noexcept;
  ~DesktopProxySettings();

  // What was read.
  [[nodiscard]] const DesktopSettings& settings() const noexcept;
  // The selector answering as the desktop does, from this reading.
  [[nodiscard]] std::shared_ptr<ProxySelector> selector() const;
  // The selector's answer for `url` and why, found on the road its select() takes.
  [[nodiscard]] DesktopExplanation explain(const std::string& url) const;
  // Settings that probably do not mean what their writer meant, and where this shell's proxy
  // variables send programs that read them (curl, Go, Python) elsewhere than the desktop's
  // programs go; docs/desktop.md lists every code. `variable` names the file and key.
  [[nodiscard]] std::vector<ProxyFinding> findings() const;

 private:
  struct State;
  std::shared_ptr<const State> state;
};

// DesktopProxySettings(options).selector().
[[nodiscard]] HTTPPROXY_API std::shared_ptr<ProxySelector> desktopProxySelector(
    const DesktopOptions& options = {});

// Every desktop reading's name with its versions, oldest first: "gnome-2.74", "gnome-2.80",
// "kde-5.103", "kde-5.116".
[[nodiscard]] HTTPPROXY_API std::vector<std::string> desktopReadingNames();

// The name DesktopOptions{""} would take from `xdgCurrentDesktop` ("gnome", "kde"), or "" when it
// names neither.
[[nodiscard]] HTTPPROXY_API std::string detectedDesktop(std::string_view xdgCurrentDesktop);

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_DESKTOP_H
