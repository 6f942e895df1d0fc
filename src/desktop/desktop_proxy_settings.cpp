/*
 * Finds which desktop's settings apply, reads them and offers them as a selector, a summary,
 * explanations and findings. The constructor does all the reading: it settles the name, maps it to
 * a reading, then takes the GNOME or the KDE branch to fill one State, and last compares the
 * result with the proxy variables. The other methods just read that State, which copies of the
 * object share. The settings are thus a snapshot; a later change on the desktop needs a new
 * object.
 */
#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>

#include "desktop/desktop_findings.h"
#include "desktop/files.h"
#include "desktop/gnome.h"
#include "desktop/kde.h"
#include "httpproxy/desktop.h"

namespace foundation::httpproxy {

namespace {

// `kde` decides which of the two versions counts; the constructor never looks at the other one, so
// readingNamed leaves it as {}.
struct Reading {
  bool kde = false;
  desktop::GnomeVersion gnome = desktop::GnomeVersion::V2_80;
  desktop::KdeVersion kf5 = desktop::KdeVersion::V5_116;
  std::string name;
};

// Gives "gnome, kde, gnome-2.74, gnome-2.80, kde-5.103, kde-5.116" for the error messages: the two
// short names are written here, the rest come from desktopReadingNames().
std::string namesText() {
  std::string text;
  const std::vector<std::string> names = desktopReadingNames();
  text = "gnome, kde";
  for (const std::string& name : names) text += ", " + name;
  return text;
}

// The short names stand for the newer reading of each desktop, and the result carries the full
// name, so "kde" is reported as "kde-5.116". The match is exact, case included. Both results of
// detectedDesktop() must be accepted here.
Reading readingNamed(const std::string& name) {
  if (name == "gnome" || name == "gnome-2.80")
    return {false, desktop::GnomeVersion::V2_80, {}, "gnome-2.80"};
  if (name == "gnome-2.74") return {false, desktop::GnomeVersion::V2_74, {}, "gnome-2.74"};
  if (name == "kde" || name == "kde-5.116")
    return {true, {}, desktop::KdeVersion::V5_116, "kde-5.116"};
  if (name == "kde-5.103") return {true, {}, desktop::KdeVersion::V5_103, "kde-5.103"};
  throw std::invalid_argument("no desktop reading is named \"" + name + "\" (" + namesText() + ")");
}

}  // namespace

// These names are offered in error messages, so each must also have its case in readingNamed().
std::vector<std::string> desktopReadingNames() {
  return {"gnome-2.74", "gnome-2.80", "kde-5.103", "kde-5.116"};
}

// GNOME is looked for first and anywhere in the text, so "ubuntu:GNOME" and even "KDE:GNOME" give
// "gnome". KDE must be a whole part: "x:kde" gives "kde", "kde2" gives nothing. The result is
// empty when neither is found.
std::string detectedDesktop(std::string_view current) {
  // glib-networking's g_proxy_resolver_gnome_is_supported(): strstr(XDG_CURRENT_DESKTOP, "GNOME").
  if (current.find("GNOME") != std::string_view::npos) return "gnome";
  // Qt's platform theme reads XDG_CURRENT_DESKTOP as ':'-separated names, compared without case.
  std::size_t start = 0;
  // `<=` lets an empty last part be seen too; the loop ends because start becomes size + 1 after
  // it. For "x:KDE" the parts begin at 0 and 2.
  while (start <= current.size()) {
    std::size_t end = current.find(':', start);
    if (end == std::string_view::npos) end = current.size();
    const std::string_view name = current.substr(start, end - start);
    // The length is tested first, which keeps the three index reads in range.
    if (name.size() == 3 && std::tolower(static_cast<unsigned char>(name[0])) == 'k' &&
        std::tolower(static_cast<unsigned char>(name[1])) == 'd' &&
        std::tolower(static_cast<unsigned char>(name[2])) == 'e') {
      return "kde";
    }
    start = end + 1;
  }
  return "";
}

// Exactly one of `gnome` and `kde` is set once the constructor is done; the methods test `gnome`
// and take `kde` otherwise.
struct DesktopProxySettings::State {
  DesktopSettings settings;
  std::shared_ptr<desktop::GnomeSelector> gnome;
  std::shared_ptr<desktop::KdeSelector> kde;
  std::vector<ProxyFinding> findings;
};

// Throws std::invalid_argument when no desktop is detected or the name is unknown; what the
// readers throw passes through as well.
DesktopProxySettings::DesktopProxySettings(const DesktopOptions& options) {
  // Borrowed from `options`, so it must not be kept beyond this constructor.
  const VariableSource* source = options.lookup ? &options.lookup : nullptr;
  const desktop::Places places(source);
  std::string name = options.name;
  auto built = std::make_shared<State>();
  if (name.empty()) {
    // An unset variable is treated as an empty one: both fail below with the same message.
    const std::string current = places.variable("XDG_CURRENT_DESKTOP").value_or("");
    name = detectedDesktop(current);
    if (name.empty()) {
      throw std::invalid_argument("XDG_CURRENT_DESKTOP (\"" + current +
                                  "\") names neither GNOME nor KDE: name the desktop (" +
                                  namesText() + ")");
    }
    // Added before the reader's lines, so an explanation of the settings opens with how the
    // desktop was chosen.
    built->settings.lines.push_back("desktop: " + name + ", from XDG_CURRENT_DESKTOP=" + current);
  }
  const Reading reading = readingNamed(name);
  built->settings.desktop = reading.name;
  if (!reading.kde) {
    desktop::GnomeReading gnome = desktop::readGnome(places, reading.gnome);
    DesktopSettings& settings = built->settings;
    settings.mode = gnome.mode;
    settings.autoconfigUrl = gnome.autoconfigUrl;
    settings.ignoreHosts = gnome.ignoreHosts;
    const auto add = [&](const std::string& scheme, const desktop::GnomeEndpoint& endpoint,
                         const std::string& userInfo) {
      if (!endpoint.host.empty()) {
        settings.proxies.emplace_back(scheme, (scheme == "socks" ? "socks://"
                                               : scheme == "ftp" ? "ftp://"
                                                                 : "http://") +
                                                  userInfo + endpoint.host + ":" +
                                                  std::to_string(endpoint.port));
      }
    };
    // The password is replaced by "***" because this text is for display; the selector gets the
    // reading itself.
    add("http", gnome.http, gnome.useAuthentication ? gnome.user + ":***@" : "");
    add("https", gnome.https, "");
    add("ftp", gnome.ftp, "");
    add("socks", gnome.socks, "");
    settings.lines.insert(settings.lines.end(), gnome.lines.begin(), gnome.lines.end());
    settings.values = gnome.values;
    built->gnome = std::make_shared<desktop::GnomeSelector>(gnome, options.pacSelector);
    built->findings = desktop::gnomeFindings(gnome);
  } else {
    desktop::KdeReading kde = desktop::readKde(places, reading.kf5);
    DesktopSettings& settings = built->settings;
    settings.mode = kde.mode;
    settings.autoconfigUrl = kde.autoconfigUrl;
    settings.ignoreHosts = kde.noProxyFor;
    settings.reversedException = kde.reversedException;
    // Taken as the reader made them, whereas the GNOME branch has to build its texts with add().
    settings.proxies = kde.shownProxies;
    settings.lines.insert(settings.lines.end(), kde.lines.begin(), kde.lines.end());
    settings.values = kde.values;
    built->kde = std::make_shared<desktop::KdeSelector>(kde, options.pacSelector, options.resolver);
    built->findings = desktop::kdeFindings(kde);
  }
  // Where programs that read the proxy variables go otherwise; a PAC or WPAD mode's answer
  // depends on a script, which the comparison would only guess.
  const std::string& mode = built->settings.mode;
  if (mode != "auto" && mode != "pac" && mode != "wpad") {
    // The cast gives both branches the common type const ProxySelector&; the two selector classes
    // have none between themselves.
    const ProxySelector& chosen =
        built->gnome ? static_cast<const ProxySelector&>(*built->gnome) : *built->kde;
    // The localhost URL brings in the exception lists, which the other two may not touch. These
    // findings follow the desktop's own.
    for (ProxyFinding& finding : desktop::environmentFindings(
             chosen, reading.name, source,
             {"http://example.com/", "https://example.com/", "http://localhost/"})) {
      built->findings.push_back(std::move(finding));
    }
  }
  // Stored last, when the State is complete. Copies share it from here on, so it must not change
  // any more.
  state = std::move(built);
}

DesktopProxySettings::DesktopProxySettings(const DesktopProxySettings&) = default;
// A moved-from object has no State, so its methods must not be called until it is assigned again.
DesktopProxySettings::DesktopProxySettings(DesktopProxySettings&&) noexcept = default;
DesktopProxySettings& DesktopProxySettings::operator=(const DesktopProxySettings&) = default;
DesktopProxySettings& DesktopProxySettings::operator=(DesktopProxySettings&&) noexcept = default;
DesktopProxySettings::~DesktopProxySettings() = default;

// The reference stays good while this object or a copy holds the State.
const DesktopSettings& DesktopProxySettings::settings() const noexcept { return state->settings; }

// The caller becomes a co-owner, so the selector outlives this object; desktopProxySelector()
// relies on that.
std::shared_ptr<ProxySelector> DesktopProxySettings::selector() const {
  if (state->gnome) return state->gnome;
  return state->kde;
}

// Asks the selector's own decide(), with explanation lines on, so what is explained is the
// decision that select() makes. The local decision is not needed afterwards, so its parts are
// moved out.
DesktopExplanation DesktopProxySettings::explain(const std::string& url) const {
  DesktopExplanation explanation;
  if (state->gnome) {
    desktop::GnomeDecision decision = state->gnome->decide(url, true);
    explanation.answer = std::move(decision.answer);
    explanation.desktopAnswer = std::move(decision.desktopAnswer);
    explanation.matchedEntry = std::move(decision.matchedEntry);
    explanation.lines = std::move(decision.lines);
  } else {
    desktop::KdeDecision decision = state->kde->decide(url, true);
    explanation.answer = std::move(decision.answer);
    explanation.desktopAnswer = std::move(decision.desktopAnswer);
    explanation.matchedEntry = std::move(decision.matchedEntry);
    explanation.lines = std::move(decision.lines);
  }
  return explanation;
}

std::vector<ProxyFinding> DesktopProxySettings::findings() const { return state->findings; }

// Does the constructor's whole work, findings included, and keeps just the selector.
std::shared_ptr<ProxySelector> desktopProxySelector(const DesktopOptions& options) {
  return DesktopProxySettings(options).selector();
}

}  // namespace foundation::httpproxy
