/*
 * Turns a desktop's parsed settings into findings: a code, the setting's place, its masked value
 * and a message. gnomeFindings and kdeFindings go through the exception list, where the first
 * check that applies to an entry settles it, and then look at the settings as a whole, such as a
 * manual mode without a proxy. environmentFindings instead asks two selectors about the same URLs
 * and reports where their first choices part. No state is kept between calls; the helpers at the
 * top find a setting's source and fill in a finding.
 */
#include "desktop/desktop_findings.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace foundation::httpproxy::desktop {

namespace {

// The first value with the key wins. The pointer leads into `values`, so it is good only while
// that vector lives unchanged; null means that no value has the key.
const DesktopValue* valueNamed(const std::vector<DesktopValue>& values, const std::string& key) {
  for (const DesktopValue& value : values) {
    if (value.key == key) return &value;
  }
  return nullptr;
}

// Falls back in two steps: file and position when the value came from a file, the position alone
// when `file` is empty, and the bare key, such as "ignore-hosts", when the reading holds no such
// value.
std::string placeOf(const std::vector<DesktopValue>& values, const std::string& key) {
  const DesktopValue* value = valueNamed(values, key);
  if (value == nullptr) return key;
  return value->file.empty() ? value->where : value->file + " " + value->where;
}

// Only `value` is masked here. The message is stored as given, so a caller that puts a URL into it
// masks that itself, as environmentFindings does.
ProxyFinding finding(std::string code, std::string variable, std::string value,
                     std::string message) {
  ProxyFinding made;
  made.code = std::move(code);
  made.variable = std::move(variable);
  made.value = maskPassword(value);
  made.message = std::move(message);
  return made;
}

bool isAddressLike(const std::string& entry) {
  return !entry.empty() && std::all_of(entry.begin(), entry.end(), [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) || c == '.' || c == ':' || c == '/';
  }) && entry.find_first_of("0123456789") != std::string::npos;
}

std::string text(const ProxyList& list) {
  std::ostringstream out;
  out << list;
  return out.str();
}

}  // namespace

// An entry yields at most one finding, since each check but the last ends with continue. The
// checks on the whole list and on the mode follow the loop.
std::vector<ProxyFinding> gnomeFindings(const GnomeReading& reading) {
  std::vector<ProxyFinding> findings;
  const std::string list = placeOf(reading.values, "ignore-hosts");
  for (const GnomeIgnoreEntry& entry : parseIgnoreHosts(reading.ignoreHosts)) {
    const std::string& written = entry.written;
    // Tested on the text as written and before the kind, so an entry with a leading blank gets
    // this finding whatever it was parsed as. The cast is needed because std::isspace is undefined
    // for negative char values.
    if (!written.empty() && std::isspace(static_cast<unsigned char>(written.front()))) {
      findings.push_back(finding("desktop-leading-blank", list, written,
                                 "GNOME trims only trailing blanks, so this entry never matches; "
                                 "write it without the leading blank"));
      continue;
    }
    if (entry.kind == GnomeIgnoreEntry::Kind::Refused) {
      findings.push_back(finding("desktop-entry-refused", list, written,
                                 "GNOME refuses a bracketed entry without a port (or a port that "
                                 "is not a number) and warns; write the address without brackets"));
      continue;
    }
    // The name has a meaning only for a Domain entry, so the kind is tested with it: an empty name
    // on a Mask says nothing.
    if (entry.kind == GnomeIgnoreEntry::Kind::Domain && entry.name.empty()) {
      findings.push_back(finding("desktop-entry-ends-list", list, written,
                                 "GNOME reads this entry as an empty name, which ends the names it "
                                 "compares: no name entry after it ever matches"));
      continue;
    }
    if (entry.kind == GnomeIgnoreEntry::Kind::Domain && entry.name.find('*') != std::string::npos) {
      findings.push_back(finding("desktop-wildcard", list, written,
                                 "GNOME takes only a leading \"*.\" as a wildcard, so this entry "
                                 "matches only a host written with the '*' itself"));
      continue;
    }
    // Port 0 means that the entry names none and fits all ports, so only an entry such as
    // "example.com:8080" is reported.
    if (entry.kind == GnomeIgnoreEntry::Kind::Domain && entry.port != 0) {
      findings.push_back(finding("desktop-entry-port", list, written,
                                 "GNOME matches this entry only for URLs that write the port " +
                                     std::to_string(entry.port) +
                                     ", never for the scheme's default port left out"));
    }
  }
  if (!reading.ignoreHostsIsDefault) {
    for (const std::string fallback : {"localhost", "127.0.0.0/8", "::1"}) {
      if (std::find(reading.ignoreHosts.begin(), reading.ignoreHosts.end(), fallback) ==
          reading.ignoreHosts.end()) {
        findings.push_back(finding("desktop-defaults-dropped", list, fallback,
                                   "setting ignore-hosts replaces its default, which lists " +
                                       fallback + ": requests to it now go through the proxy"));
      }
    }
  }
  if (reading.mode == "manual" && reading.http.host.empty() && reading.https.host.empty() &&
      reading.ftp.host.empty() && reading.socks.host.empty()) {
    findings.push_back(finding("desktop-manual-no-host", placeOf(reading.values, "mode"), "manual",
                               "the mode is manual but no proxy host is set, so every request "
                               "goes direct"));
  }
  return findings;
}

// Entries are examined only for proxy types 1 and 4; with other types the exception list gives no
// findings. The check for a missing proxy is for type 1 alone, the manual mode.
std::vector<ProxyFinding> kdeFindings(const KdeReading& reading) {
  std::vector<ProxyFinding> findings;
  const std::string list = placeOf(reading.values, "NoProxyFor");
  if (reading.proxyType == 1 || reading.proxyType == 4) {
    for (const std::string& entry : reading.noProxyFor) {
      // These two forms are not compared as suffixes of the host, so the checks below do not fit
      // them.
      if (entry == "<local>" || parseKdeSubnet(entry)) continue;
      if (entry.find('*') != std::string::npos) {
        // The advice cuts one character from a leading "*.", which keeps the dot: "*.example.com"
        // becomes ".example.com". With the '*' elsewhere the entry is quoted unchanged.
        findings.push_back(finding("desktop-wildcard", list, entry,
                                   "KDE compares NoProxyFor entries as raw suffixes, '*' "
                                   "included, so this entry never matches; write \"" +
                                       (entry.rfind("*.", 0) == 0 ? entry.substr(1) : entry) +
                                       "\" without the '*'"));
        continue;
      }
      const std::size_t colon = entry.rfind(':');
      // The first colon being also the last means there is exactly one, as in "example.com:8080".
      // An IPv6 address such as "fe80::1" has more and is not mistaken for a host with a port.
      if (colon != std::string::npos && entry.find(':') == colon) {
        findings.push_back(finding("desktop-entry-port", list, entry,
                                   "KDE matches this entry only for URLs that write the port, "
                                   "never for the scheme's default port left out"));
        continue;
      }
      // A leading dot already ties the match to a label boundary. Without it "example.com" also
      // covers "notexample.com", which is harmless to point out for names but not meant for
      // addresses.
      if (entry.front() != '.' && !isAddressLike(entry)) {
        findings.push_back(finding("desktop-raw-suffix", list, entry,
                                   "KDE matches the raw end of the host, so this entry also "
                                   "covers hosts such as \"not" +
                                       entry + "\"; write \"." + entry +
                                       "\" and the name itself, or accept it"));
      }
    }
  }
  if (reading.proxyType == 1) {
    // A scheme listed with an empty proxy counts as not set, so the map's size alone would not
    // tell.
    const bool any = std::any_of(reading.proxies.begin(), reading.proxies.end(),
                                 [](const auto& each) { return !each.second.empty(); });
    if (!any) {
      findings.push_back(finding("desktop-manual-no-host", placeOf(reading.values, "ProxyType"),
                                 "1",
                                 "the mode is manual but no proxy is set, so every request goes "
                                 "direct"));
    }
  }
  return findings;
}

// The shell's selector is built once and asked about all the URLs. A null `source` leaves the
// options' default lookup in place.
std::vector<ProxyFinding> environmentFindings(const ProxySelector& desktopSelector,
                                              const std::string& name, const VariableSource* source,
                                              const std::vector<std::string>& urls) {
  SystemProxyOptions options;
  if (source != nullptr) options.lookup = *source;
  const std::shared_ptr<ProxySelector> shell = systemProxySelector(options);
  std::vector<ProxyFinding> findings;
  for (const std::string& url : urls) {
    const ProxyList desktopAnswer = desktopSelector.select(url);
    const ProxyList shellAnswer = shell->select(url);
    // The road a program takes first: the first proxy, a direct connection, or none at all.
    const bool sameRoad = desktopAnswer.empty() == shellAnswer.empty() &&
                          (desktopAnswer.empty() || desktopAnswer[0] == shellAnswer[0]);
    // Later proxies do not count: [A, B] and [A] are the same road, while an empty answer and [A]
    // are not. The emptiness tests come first so that element 0 is never read from an empty list.
    if (sameRoad) continue;
    ProxyFinding made = finding(
        "desktop-environment-differs", "http_proxy, https_proxy, no_proxy", url,
        "the desktop's programs answer " + text(desktopAnswer) + " for " + maskUserInfo(url) +
            ", and programs that read this shell's proxy variables (curl, Go, Python) " +
            text(shellAnswer) + "; set the variables as the desktop's settings say");
    // The URL may carry a user name and password, so the masked form is stored here as well as in
    // the message.
    made.concernedUrl = maskUserInfo(url);
    made.readingAnswers.push_back({name, desktopAnswer});
    made.readingAnswers.push_back({"library", shellAnswer});
    findings.push_back(std::move(made));
  }
  return findings;
}

}  // namespace foundation::httpproxy::desktop
