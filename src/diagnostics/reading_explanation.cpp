/*
 * Explains answers of the readings that behave as another tool does, and lists the variables they
 * looked up. explainReading() takes the selector's decision as given and works back from it: it
 * translates the reason, finds the entry or variable behind it, and words the lines and the
 * summary. It replaces the decision's reason in one case, when a proxy is set for the scheme but
 * the tool passes it over. describeReadingLookups() needs no URL, only the recorded lookups.
 */
#include "diagnostics/reading_explanation.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagnostics/text.h"
#include "environment/environment.h"
#include "parsing/ascii.h"
#include "parsing/password_mask.h"
#include "parsing/url_components.h"
#include "parsing/url_split.h"
#include "readings/descriptor.h"
#include "readings/reading_decision.h"
#include "readings/variables.h"
#include "system/system_proxy_selector.h"

namespace foundation::httpproxy::diagnostics {

namespace {

// The host as the tool read it, with the user information that it holds (urllib's Request.host
// does) as "***", and "***" alone where what is left may come from the URL's user information,
// as written or decoded: a tool that reads a host out of a password shows none of it.
std::string shownHost(std::string_view url, const std::string& host) {
  // Both sides are compared in lower case, so a host that differs from part of the password only
  // in its letter case is still recognised.
  const std::string userInfo = ascii::lowerCase(userInfoStretch(url));
  if (host.empty() || userInfo.empty()) return host;
  const std::size_t at = host.rfind('@');
  const std::string rest = at == std::string::npos ? host : host.substr(at + 1);
  const std::string folded = ascii::lowerCase(rest);
  // Looks for the host in the user information as written and as decoded: with "u:p%2Fq", a host
  // "p/q" is found only in the decoded form. The decoded text is folded again because decoding can
  // bring back capitals, as "%41" gives "A". A real host that happens to occur in the user
  // information is hidden as well.
  if (folded.empty() || userInfo.find(folded) != std::string::npos ||
      ascii::lowerCase(percentDecode(userInfo)).find(folded) != std::string::npos) {
    return "***";
  }
  return at == std::string::npos ? host : "***@" + rest;
}

// NothingProposed shares the return after the switch with any value that the cases do not name.
ProxyExplanation::Reason reasonOf(readings::ReadingDecision::Reason reason) {
  using From = readings::ReadingDecision::Reason;
  using Reason = ProxyExplanation::Reason;
  switch (reason) {
    case From::Proxied:
      return Reason::Proxied;
    case From::Bypassed:
      return Reason::Bypassed;
    case From::Unset:
      return Reason::Unset;
    case From::DirectByRule:
      return Reason::NotProxiedByRule;
    case From::FromPassword:
      return Reason::Refused;
    case From::NothingProposed:
      break;
  }
  return Reason::NothingProposed;
}

}  // namespace

ProxyExplanation explainReading(const std::string& url, const SystemProxyOptions& options,
                                readings::ToolVersion version,
                                const readings::ReadingSelector& selector,
                                const std::vector<VariableLookup>& lookups) {
  using Reason = ProxyExplanation::Reason;
  const std::string tool = proxyReadingName(options);
  const VariableSource* source = options.lookup ? &options.lookup : nullptr;
  // The recorded lookups come first, so the text quotes what the selector saw even if the
  // environment has changed since. A name recorded as unset ends the search too; only names that
  // were not recorded are read now.
  const auto value = [source, &lookups](const std::string& name) {
    for (const VariableLookup& lookup : lookups) {
      if (lookup.name == name) return lookup.value;
    }
    return findEnvironmentVariable(name, source);
  };
  const readings::ReadingDecision decision = selector.decide(url);
  ProxyExplanation explanation;
  explanation.answer = decision.answer;
  explanation.reason = reasonOf(decision.reason);
  explanation.variable = decision.variable;
  // Dereferenced below without a test, so options.reading must name a reading that has a
  // descriptor.
  const readings::ReadingDescriptor* descriptor = readings::descriptorOf(options.reading);
  if (decision.reason == readings::ReadingDecision::Reason::Bypassed && decision.entry) {
    // The entry as the list writes it, which the decision names as the reading holds it.
    const std::optional<std::string> list = value(decision.bypassVariable);
    // Stays empty when the list has no value or the entry cannot be traced in it; the decision's
    // own form of the entry is then used.
    std::optional<std::string> written;
    if (list) written = descriptor->writtenEntry(*list, version, *decision.entry);
    explanation.bypassPattern = written ? written : decision.entry;
  }
  const URLView parts = splitURL(url);
  explanation.scheme = maskPassword(parts.scheme);
  explanation.host = shownHost(url, decision.host);
  explanation.port = parts.port;
  // The port that the tool read replaces the URL's only if it is a usable number. The length and
  // digit tests come first because std::stoi throws on an overlong number or on text without
  // digits; "65536" passes both and is stopped by the last test.
  if (!decision.port.empty() && decision.port.size() <= 5 &&
      std::all_of(decision.port.begin(), decision.port.end(), ascii::isDigit) &&
      std::stoi(decision.port) <= 65535) {
    explanation.port = std::stoi(decision.port);
  }
  std::vector<std::string>& lines = explanation.lines;
  lines.push_back("reading: " + tool + ", answering as that tool does");
  lines.push_back("url: scheme " + quotedText(explanation.scheme) + ", host " +
                  quotedText(explanation.host) + (explanation.host.empty() ? " (none read)" : ""));

  // Variable names are built from this below, so a URL that starts with "HTTP:" has to lead to
  // http_proxy.
  const std::string scheme = ascii::lowerCase(parts.scheme);
  const std::string& variable = decision.variable;
  std::string why;
  if (explanation.reason == Reason::Bypassed) {
    const std::string list =
        decision.bypassVariable.empty() ? std::string("no_proxy") : decision.bypassVariable;
    why = explanation.bypassPattern
              ? list + " entry " + quotedText(maskPassword(*explanation.bypassPattern)) +
                    " matches the host"
              : list + " as a whole matches the host";
    lines.push_back("bypass: " + why + ", so the " + tool + " answer is DIRECT alone");
  } else {
    lines.emplace_back("bypass: no_proxy does not send the host direct");
    // A decision may name no variable; then, or when the variable is unset or empty, no line with
    // a value is written.
    const std::optional<std::string> set = variable.empty() ? std::nullopt : value(variable);
    if (set && !set->empty()) {
      lines.push_back("proxy: " + variable + "=" + quotedText(maskPassword(*set)));
    }
    const std::string named = variable.empty() ? std::string("its settings") : variable;
    switch (explanation.reason) {
      case Reason::Proxied:
        why = "the proxy of " + named;
        // front() relies on a Proxied decision carrying at least one proxy.
        lines.push_back("proxy: " + tool + " uses " + describeProxy(explanation.answer.front()) +
                        " alone: the tool does not fall back to a direct connection");
        break;
      case Reason::Refused:
        why = named + " would have " + tool +
              " send the credentials to a host spelled from the password";
        lines.push_back("proxy: " + why + ", so nothing is proposed");
        break;
      case Reason::NothingProposed:
        why = std::string(decision.rule);
        lines.push_back("proxy: " + why + ", so nothing is proposed");
        break;
      case Reason::NotProxiedByRule:
        why = std::string(decision.rule);
        lines.push_back("proxy: " + why + ", so DIRECT");
        break;
      default: {
        // Nothing the tool reads for the scheme is set; either spelling that a user may have
        // written for it, which the tool does not read, is a rule of the tool's.
        const std::vector<std::string> read = descriptor->proxyVariables(scheme, version);
        std::vector<std::string> written = read;
        // For https this adds https_proxy and HTTPS_PROXY to the names the tool reads. Duplicates
        // do not matter, since the loop only asks whether one of the names holds a value.
        written.insert(written.end(),
                       {scheme + "_proxy", readings::asciiUpperName(scheme + "_proxy")});
        bool spelled = false;
        for (const std::string& name : written) {
          const std::optional<std::string> found = value(name);
          // An empty value does not count as a proxy set for the scheme.
          spelled = spelled || (found && !found->empty());
        }
        if (spelled) {
          // Replaces the reason taken from the decision. If a tool reads only http_proxy and just
          // HTTP_PROXY holds a proxy, calling the variable unset would puzzle the user who set it,
          // so the tool's rule is named instead.
          explanation.reason = Reason::NotProxiedByRule;
          // `written` has at least the two spellings added above, so front() is valid even when
          // the tool reads no variable for the scheme.
          const std::string first = read.empty() ? written.front() : read.front();
          const std::optional<std::string> firstValue = value(first);
          // The second argument is true only for a variable that is set but empty; an unset one
          // gives false.
          why = tool + " does not take this URL through the proxy set for it (" +
                descriptor->directByRule(first, firstValue && firstValue->empty()) + ")";
        } else {
          why = "no proxy variable that " + tool + " reads for " + quotedText(scheme) + " is set";
        }
        lines.push_back("proxy: " + why + ", so DIRECT");
      }
    }
  }
  // Every branch above has filled `why` by now, so the clause in the summary is never blank for
  // want of a case.
  explanation.summary = quotedText(maskUserInfo(url)) + ": " + answerText(explanation.answer) +
                        " (the " + tool + " reading: " + why + ")";
  return explanation;
}

std::vector<std::string> describeReadingLookups(const SystemProxyOptions& reading,
                                                const std::vector<VariableLookup>& lookups) {
  const std::string tool = proxyReadingName(reading);
  std::vector<std::string> lines = {"system: read as " + tool + " reads it"};
  std::vector<std::string> named;
  std::string unset;
  for (const VariableLookup& lookup : lookups) {
    // Keeps the first lookup of a name; a later one is dropped even if its value differs.
    if (std::find(named.begin(), named.end(), lookup.name) != named.end()) continue;
    named.push_back(lookup.name);
    if (lookup.value) {
      lines.push_back(tool + ": " + lookup.name + "=" + quotedText(maskPassword(*lookup.value)));
    } else {
      unset += (unset.empty() ? "" : ", ") + lookup.name;
    }
  }
  // Left out when no looked-up name was unset, which includes an empty list of lookups.
  if (!unset.empty()) lines.push_back(tool + ": unset: " + unset);
  return lines;
}

}  // namespace foundation::httpproxy::diagnostics
