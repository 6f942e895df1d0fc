#include "report.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "parsing/password_mask.h"
#include "parsing/url_components.h"
#include "selectors/bypass_list.h"

namespace foundation::httpproxy::tool {

namespace {

// A host holding '@' comes from a user part that held a raw '@': what stands before the last one
// is the rest of a password.
std::string shownHost(const Proxy& proxy) {
  std::string host = proxy.getHost();
  const std::size_t at = host.rfind('@');
  if (at != std::string::npos) host.replace(0, at, "***");
  return host;
}

void appendDescription(std::string& text, const Proxy& proxy) {
  if (proxy == Proxy::NO_PROXY) {
    text += "DIRECT";
    return;
  }
  text += "PROXY ";
  text += shownHost(proxy);
  text += ':';
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof digits, proxy.getPort()).ptr;
  text.append(digits, end);
}

std::string describe(const Proxy& proxy) {
  std::string text;
  appendDescription(text, proxy);
  return text;
}

// The length of the valid UTF-8 sequence at the start of `text`, or 0 when it does not start
// with one (a stray continuation byte, an overlong form, a surrogate, a code point past U+10FFFF
// or a sequence cut short).
std::size_t utf8SequenceLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length;
  unsigned char low = 0x80, high = 0xbf;  // the valid range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xbf)) return 0;
  }
  return length;
}

void appendEscaped(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    }
  }
}

// Appends `text` with every byte that a terminal could act on written as an escape; '"' and '\'
// too when `quoted`.
void appendVisible(std::string& out, std::string_view text, bool quoted) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7f) {
      if (quoted && (byte == '"' || byte == '\\')) out += '\\';
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    const std::size_t length = byte < 0x80 ? 0 : utf8SequenceLength(text.substr(i));
    // U+0080 to U+009F are the C1 controls (CSI among them), encoded as 0xc2 0x80-0x9f.
    const bool c1 = length == 2 && byte == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0;
    if (length == 0 || c1) {
      for (std::size_t end = i + std::max<std::size_t>(length, 1); i < end; ++i) {
        appendEscaped(out, static_cast<unsigned char>(text[i]));
      }
      continue;
    }
    out.append(text, i, length);
    i += length;
  }
}

std::string describeWithCredentials(const Proxy& proxy) {
  return describe(proxy) + (proxy.hasCredentials() ? " (with credentials)" : "");
}

std::string describeLookups(const std::vector<VariableLookup>& lookups) {
  std::string text;
  for (const VariableLookup& lookup : lookups) {
    if (!text.empty()) text += ", ";
    text += lookup.name;
    text += lookup.value ? "=" + quotedText(maskPassword(*lookup.value)) : " unset";
  }
  return text;
}

std::string describeList(const std::vector<std::string>& items) {
  std::string text = "[";
  for (const std::string& item : items) {
    if (text.size() > 1) text += ", ";
    text += quotedText(item);
  }
  return text + "]";
}

void explainOverride(const std::optional<OverrideReading>& reading,
                     std::vector<std::string>& lines) {
  if (!reading) {
    lines.emplace_back("override: left out (--no-override)");
    return;
  }
  lines.push_back("override: QX_PROXY_HOST=" + quotedText(maskPassword(reading->host)) +
                  ", QX_PROXY_PORT=" + quotedText(maskPassword(reading->portText)) +
                  ", QX_PROXY_USERNAME=" + quotedText(reading->username) +
                  ", QX_PROXY_PASSWORD=" + quotedText(reading->password.empty() ? "" : "***"));
  if (!reading->proxies.empty()) {
    lines.push_back("override: gives " + describeWithCredentials(reading->proxies.front()));
  } else if (reading->host.empty()) {
    lines.emplace_back("override: nothing, QX_PROXY_HOST is unset or empty");
  } else {
    lines.emplace_back("override: nothing, QX_PROXY_PORT is not a port number from 0 to 65535");
  }
}

void explainSchemeVariable(const ProxyVariableReading& reading, std::vector<std::string>& lines) {
  std::string line = reading.scheme + " proxy: " + describeLookups(reading.lookups);
  if (reading.upperCaseDistrusted) {
    line +=
        "; HTTP_PROXY not read, because REQUEST_METHOD is set (under CGI it holds the "
        "request's Proxy: header)";
  }
  lines.push_back(line);
  switch (reading.value.status) {
    case ProxyValue::Status::Used:
      lines.push_back("system: gives " + describeWithCredentials(reading.value.proxies.front()) +
                      ", then DIRECT");
      break;
    case ProxyValue::Status::Empty:
      lines.push_back("system: no " + reading.scheme + " proxy (" +
                      (reading.lookups.back().value ? "set but empty" : "unset") + "), so DIRECT");
      break;
    case ProxyValue::Status::UnusablePort:
      lines.emplace_back(
          "system: value ignored, its port is missing (and the scheme gives none), not a number "
          "or outside 0..65535; so DIRECT");
      break;
  }
}

void explainSystem(const std::optional<SystemConfiguration>& configuration, const std::string& url,
                   std::vector<std::string>& lines) {
  if (!configuration) {
    lines.emplace_back("system: left out (--no-env)");
    return;
  }
  URLComponents parts;
  try {
    parts = parseURL(url);
  } catch (const std::exception&) {
    lines.emplace_back("url: its port is not a number, so the system answer is DIRECT alone");
    return;
  }
  lines.push_back("url: scheme " + quotedText(parts.scheme) + ", host " + quotedText(parts.host));
  lines.push_back("bypass list: " + describeLookups(configuration->bypassLookups) + " gives " +
                  describeList(configuration->bypassList));
  if (const std::string* pattern = findBypassPattern(configuration->bypassList, parts.host)) {
    lines.push_back("bypass: " + quotedText(*pattern) +
                    " matches the host, so the system answer is "
                    "DIRECT alone");
    return;
  }
  lines.emplace_back("bypass: no pattern matches the host");
  for (const ProxyVariableReading& reading : configuration->schemes) {
    if (reading.scheme == parts.scheme) {
      explainSchemeVariable(reading, lines);
      return;
    }
  }
  lines.push_back("system: no proxy variable for scheme " + quotedText(parts.scheme) +
                  " (only \"http\", \"https\" and \"ftp\", in lower case), so DIRECT");
}

}  // namespace

void appendPacAnswer(std::string& text, const ProxyList& answer) {
  if (answer.empty()) {
    text += "NONE";
    return;
  }
  bool first = true;
  for (const Proxy& proxy : answer) {
    if (!first) text += "; ";
    first = false;
    appendDescription(text, proxy);
  }
}

std::string pacAnswer(const ProxyList& answer) {
  std::string text;
  appendPacAnswer(text, answer);
  return text;
}

std::string visibleText(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  appendVisible(result, text, false);
  return result;
}

void appendVisibleText(std::string& out, std::string_view text) { appendVisible(out, text, false); }

nlohmann::ordered_json jsonAnswer(const ProxyList& answer) {
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (const Proxy& proxy : answer) {
    if (proxy == Proxy::NO_PROXY) {
      entries.push_back({{"type", "direct"}});
    } else {
      entries.push_back({{"type", "proxy"},
                         {"host", shownHost(proxy)},
                         {"port", proxy.getPort()},
                         {"credentials", proxy.hasCredentials()}});
    }
  }
  return entries;
}

std::string quotedText(std::string_view text) {
  std::string result = "\"";
  appendVisible(result, text, true);
  return result + "\"";
}

std::vector<std::string> explain(const Sources& sources, const std::string& url) {
  std::vector<std::string> lines;
  for (const Proxy& proxy : sources.given) lines.push_back("--proxy: gives " + describe(proxy));
  explainOverride(sources.override, lines);
  explainSystem(sources.system, url, lines);
  return lines;
}

}  // namespace foundation::httpproxy::tool
