/*
 * Shows whether a finding matters in practice by asking several proxy readings about one URL.
 * concernedURL derives that URL from the finding's variable and value, differences puts it to a
 * selector for each reading and keeps the answers only if their texts disagree, and
 * appendReadingsLine prints them. The selectors are built at the first URL and kept in the
 * comparison object for later findings.
 */
#include "reading_differences.h"

#include <httpproxy/proxy_selector.h>

#include <string_view>

#include "proxy_text.h"
#include "visible_text.h"

namespace foundation::httpproxy::tool {

namespace {

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string answerText(const ProxyList& answer) {
  std::string text;
  appendVisiblePacAnswer(text, answer);
  return text;
}

}  // namespace

std::optional<std::string> concernedURL(const ProxyFinding& finding) {
  const std::string variable = lowerCase(finding.variable);
  constexpr std::string_view kSuffix = "_proxy";
  // With `<=`, a bare "_proxy" is refused too, so the scheme cut off below is never empty:
  // "HTTPS_PROXY" leaves "https".
  if (variable.size() <= kSuffix.size() ||
      variable.compare(variable.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
    return std::nullopt;
  }
  const std::string scheme = variable.substr(0, variable.size() - kSuffix.size());
  if (scheme != "no") return (scheme == "all" ? "http" : scheme) + "://example.com/";
  std::string_view host = finding.value;
  const std::size_t blank = host.find_first_of(" \t");
  if (blank != std::string_view::npos) host = host.substr(0, blank);
  if (!host.empty() && host.front() == '*') host.remove_prefix(1);
  if (!host.empty() && host.front() == '.') host.remove_prefix(1);
  host = host.substr(0, host.find('/'));
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  if (host.empty()) return std::nullopt;
  for (const char c : host) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == '@' || c == '?' || c == '#') {
      return std::nullopt;
    }
  }
  // A second colon tells a bare IPv6 address from a host with a port: "::1" becomes "[::1]", while
  // "host:8080" stays as it is.
  const std::size_t colon = host.find(':');
  const bool bareIpv6 = host.front() != '[' && colon != std::string_view::npos &&
                        host.find(':', colon + 1) != std::string_view::npos;
  std::string authority = bareIpv6 ? "[" + std::string(host) + "]" : std::string(host);
  // The hosts these entries are written for but, read as this library reads them, miss.
  if (finding.code == "bypass-case") authority = lowerCase(authority);
  if (finding.code == "bypass-plain-name") authority.insert(0, "www.");
  return "http://" + authority + "/";
}

std::optional<ReadingAnswers> ReadingComparison::differences(const ProxyFinding& finding) {
  std::optional<std::string> url = concernedURL(finding);
  if (!url) return std::nullopt;
  if (readings.empty()) {
    for (const std::string& name : proxyReadingNames()) {
      SystemProxyOptions options;
      options.reading = proxyReadingNamed(name);
      readings.emplace_back(name, systemProxySelector(options));
    }
  }
  ReadingAnswers answers;
  answers.url = std::move(*url);
  bool differ = false;
  for (const auto& [name, selector] : readings) {
    answers.answers.emplace_back(name, answerText(selector->select(answers.url)));
    // Comparing with the first answer is enough, as all are equal exactly when each equals it. The
    // texts are compared, so proxies that print alike count as the same.
    differ = differ || answers.answers.back().second != answers.answers.front().second;
  }
  if (!differ) return std::nullopt;
  return answers;
}

void appendReadingsLine(std::string& out, const ProxyFinding& finding,
                        const ReadingAnswers& readings) {
  out += "readings\t";
  appendVisibleText(out, finding.variable);
  out += '\t';
  appendVisibleText(out, readings.url);
  out += '\t';
  const char* separator = "";
  for (const auto& [name, answer] : readings.answers) {
    out += separator;
    separator = " | ";
    out += name;
    out += ' ';
    out += answer;  // escaped already
  }
  out += '\n';
}

}  // namespace foundation::httpproxy::tool
