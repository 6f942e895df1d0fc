/*
 * Turns what was read from the environment, and the decision taken for a URL, into sentences.
 * describeReadings() formats values that were already read, while explainAnswer() asks the
 * selector for its decision, then goes through the bypass list and the scheme's variable to name
 * the cause, ending with a one-line summary. The answer comes from the selector but the reason
 * from the configuration, so the two passed in must belong together. Values that may hold a
 * password go through maskPassword() or maskUserInfo() before they are quoted.
 */
#include "diagnostics/explanation.h"

#include <cstddef>
#include <string_view>
#include <utility>

#include "diagnostics/text.h"
#include "parsing/password_mask.h"
#include "parsing/url_components.h"

namespace foundation::httpproxy::diagnostics {

namespace {

std::string describeWithCredentials(const Proxy& proxy) {
  return describeProxy(proxy) + (proxy.hasCredentials() ? " (with credentials)" : "");
}

std::string describeLookups(const std::vector<VariableLookup>& lookups) {
  std::string text;
  for (const VariableLookup& lookup : lookups) {
    if (!text.empty()) text += ", ";
    text += lookup.name;
    // A variable that is set but empty still takes the "=" form; only a lookup without a value
    // reads as unset.
    text += lookup.value ? "=" + quotedText(maskPassword(*lookup.value)) : " unset";
  }
  return text;
}

std::string describeList(const PatternList& items) {
  std::string text = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += ", ";
    // An entry may hold a proxy URL with its password, pasted there by mistake.
    text += quotedText(maskPassword(items[i]));
  }
  return text + "]";
}

// Writes two lines: the four values as read, then what came of them. The port is quoted as text,
// so a value that is no number still appears, and a password that is not empty shows as "***"
// whatever its length.
void describeOverride(const OverrideReading& reading, std::vector<std::string>& lines) {
  lines.push_back("override: QX_PROXY_HOST=" + quotedText(maskPassword(reading.host)) +
                  ", QX_PROXY_PORT=" + quotedText(maskPassword(reading.portText)) +
                  ", QX_PROXY_USERNAME=" + quotedText(reading.username) +
                  ", QX_PROXY_PASSWORD=" + quotedText(reading.password.empty() ? "" : "***"));
  // The order of the tests tells the failures apart: with no proxies, an empty host is named as
  // the cause whatever the port holds, and only a host that is present leaves the port to blame.
  if (!reading.proxies.empty()) {
    lines.push_back("override: gives " + describeWithCredentials(reading.proxies.front()));
  } else if (reading.host.empty()) {
    lines.emplace_back("override: nothing, QX_PROXY_HOST is unset or empty");
  } else {
    lines.emplace_back("override: nothing, QX_PROXY_PORT is not a port number from 0 to 65535");
  }
}

void describeSchemeReading(const ProxyVariableReading& reading, std::vector<std::string>& lines) {
  std::string line = reading.scheme + " proxy: " + describeLookups(reading.lookups);
  if (reading.upperCaseDistrusted) {
    line +=
        "; HTTP_PROXY not read, because REQUEST_METHOD is set (under CGI it holds the "
        "request's Proxy: header)";
  }
  lines.push_back(std::move(line));
}

// Why the scheme's variable gives what it gives.
ProxyExplanation::Reason explainSchemeVariable(const ProxyVariableReading& reading,
                                               std::vector<std::string>& lines) {
  using Reason = ProxyExplanation::Reason;
  // Each case adds one line and returns the reason that why() later words for the summary. There
  // is no default label, so a compiler that checks enum switches can point out a status added
  // later.
  switch (reading.value.status) {
    case ProxyValue::Status::Used:
      lines.push_back("system: gives " + describeWithCredentials(reading.value.proxies.front()) +
                      ", then DIRECT");
      return Reason::Proxied;
    case ProxyValue::Status::Empty: {
      // The last lookup alone decides between "set but empty" and "unset", so the list must not be
      // empty and must end with the name that settled the reading.
      const bool set = reading.lookups.back().value.has_value();
      lines.push_back("system: no " + reading.scheme + " proxy (" +
                      (set ? "set but empty" : "unset") + "), so DIRECT");
      if (set) return Reason::Empty;
      // Reached only when the variable is unset: one that is set but empty keeps Reason::Empty,
      // even under CGI.
      return reading.upperCaseDistrusted ? Reason::NotReadUnderCgi : Reason::Unset;
    }
    case ProxyValue::Status::UnusablePort:
      lines.emplace_back(
          "system: value ignored, its port is missing (and the scheme gives none), not a number "
          "or outside 0..65535; so DIRECT");
      return Reason::UnusablePort;
    case ProxyValue::Status::HostFromPassword:
      lines.emplace_back(
          "system: value refused, its host would be read from inside its password (a raw '@', "
          "'/', '?' or '#' there; write them as %40, %2F, %3F, %23); so DIRECT");
      return Reason::Refused;
  }
  return Reason::Unset;
}

// The host of a request URL as shown: "***" when it lies in the user information that
// maskUserInfo() hides, which happens when a password holds a raw '@'.
std::string shownRequestHost(std::string_view url, const URLView& parts) {
  if (!parts.hasUserInfo) return std::string(parts.host);
  const std::string masked = maskUserInfo(url);
  const std::size_t hidden = url.size() - (masked.size() - 3);  // bytes replaced by "***"
  // These differences have a meaning only while the views in `parts` point into the buffer of
  // `url` itself; parts split from a copy of the URL would break them.
  const auto hostStart = static_cast<std::size_t>(parts.host.data() - url.data());
  const auto userStart = static_cast<std::size_t>(parts.userInfo.data() - url.data());
  return hostStart < userStart + hidden ? "***" : std::string(parts.host);
}

// The reason of an explanation as a clause, for its summary.
std::string why(const ProxyExplanation& explanation, const SystemConfiguration& system) {
  using Reason = ProxyExplanation::Reason;
  const std::string& variable = explanation.variable;
  switch (explanation.reason) {
    // Dereferences bypassPattern, so whoever sets this reason must set the pattern too, as
    // explainAnswer() does.
    case Reason::Bypassed:
      return system.bypassLookups.back().name + " pattern " +
             quotedText(*explanation.bypassPattern) + " matches the host " +
             quotedText(explanation.host);
    case Reason::UnreadablePort:
      return "the URL's port cannot be read";
    case Reason::Proxied:
      return "the proxy of " + variable;
    case Reason::NoVariableForScheme:
      return "no proxy variable for the scheme " + quotedText(explanation.scheme);
    case Reason::Unset: {
      // Names each spelling that was looked up, not just explanation.variable: lookups of
      // http_proxy and HTTP_PROXY give "http_proxy and HTTP_PROXY are unset".
      std::string names;
      for (const ProxyVariableReading& reading : system.schemes) {
        if (reading.scheme != explanation.scheme) continue;
        for (const VariableLookup& lookup : reading.lookups) {
          names += names.empty() ? lookup.name : " and " + lookup.name;
        }
      }
      // The joining " and " is what puts a space into the names, so a space means the plural.
      return names + (names.find(' ') == std::string::npos ? " is unset" : " are unset");
    }
    case Reason::Empty:
      return variable + " is set but empty";
    case Reason::UnusablePort:
      return "the value of " + variable + " has no usable port";
    case Reason::Refused:
      return "the value of " + variable + " is refused: its host would come from its password";
    case Reason::NotReadUnderCgi:
      return variable + " is unset, and HTTP_PROXY is not read while REQUEST_METHOD is set";
    case Reason::NothingProposed:  // the opt-in readings only
    case Reason::NotProxiedByRule:
      break;
  }
  return {};
}

}  // namespace

std::vector<std::string> describeReadings(const OverrideReading* override,
                                          const SystemConfiguration* system) {
  std::vector<std::string> lines;
  if (override) describeOverride(*override, lines);
  if (!system) return lines;
  for (const ProxyVariableReading& reading : system->schemes) describeSchemeReading(reading, lines);
  // Shows the raw values beside the parsed patterns, so that a reader can tell what the list was
  // made of.
  lines.push_back("bypass list: " + describeLookups(system->bypassLookups) + " gives " +
                  describeList(system->bypassList));
  return lines;
}

ProxyExplanation explainAnswer(const CommonProxySelector& selector,
                               const SystemConfiguration& system, const std::string& url) {
  using Decision = CommonProxySelector::Decision;
  using Reason = ProxyExplanation::Reason;
  const Decision decision = selector.decide<true>(url);
  ProxyExplanation explanation;
  // The answer is fixed here; what follows only looks for its cause and never alters it.
  explanation.answer = *decision.answer;
  const URLView& parts = decision.parts;
  explanation.scheme = maskPassword(parts.scheme);
  explanation.host = shownRequestHost(url, parts);
  explanation.port = parts.port;
  std::vector<std::string>& lines = explanation.lines;

  // An unreadable port settles the matter before the bypass list or the variables are looked at,
  // so no lines about them appear.
  if (decision.reason == Decision::Reason::UnreadablePort) {
    explanation.reason = Reason::UnreadablePort;
    lines.emplace_back(parts.portStatus == URLView::Port::TooLarge
                           ? "url: its port is too large to be a port, so the system answer is "
                             "DIRECT alone"
                           : "url: its port is not a number, so the system answer is DIRECT alone");
  } else {
    lines.push_back("url: scheme " + quotedText(explanation.scheme) + ", host " +
                    quotedText(explanation.host));
    // The decision asks the list only when there is a proxy to bypass; the explanation names
    // the pattern either way, from the same index.
    if (const std::optional<std::string_view> pattern = selector.bypass().find(parts.host)) {
      explanation.reason = Reason::Bypassed;
      explanation.bypassPattern = maskPassword(*pattern);
      lines.push_back("bypass: " + quotedText(*explanation.bypassPattern) +
                      " matches the host, so the system answer is DIRECT alone");
    } else {
      lines.emplace_back("bypass: no pattern matches the host");
      // Stands unless the loop below finds a reading for the scheme, which then supplies its own
      // reason.
      explanation.reason = Reason::NoVariableForScheme;
      bool known = false;
      for (const ProxyVariableReading& reading : system.schemes) {
        // An exact comparison with the scheme from the URL, not with the masked copy kept for
        // display; hence the words "in lower case" in the line for a scheme that finds nothing.
        if (reading.scheme != parts.scheme) continue;
        known = true;
        // The last name looked up is the one that why() quotes, as in "the proxy of http_proxy".
        explanation.variable = reading.lookups.back().name;
        explanation.reason = explainSchemeVariable(reading, lines);
        break;
      }
      if (!known) {
        lines.push_back("system: no proxy variable for scheme " + quotedText(explanation.scheme) +
                        " (only \"http\", \"https\" and \"ftp\", in lower case), so DIRECT");
      }
    }
  }
  // Has to come last, because why() reads the reason, variable, pattern, scheme and host filled in
  // above.
  explanation.summary = quotedText(maskUserInfo(url)) + ": " + answerText(explanation.answer) +
                        " (" + why(explanation, system) + ")";
  return explanation;
}

}  // namespace foundation::httpproxy::diagnostics
