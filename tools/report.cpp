#include "report.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "parsing/password_mask.h"
#include "parsing/url_components.h"
#include "selectors/bypass_list.h"

namespace foundation::httpproxy::tool {

namespace {

std::string describe(const Proxy& proxy) {
  std::ostringstream text;
  if (proxy == Proxy::NO_PROXY) {
    text << "DIRECT";
  } else {
    text << "PROXY " << proxy;
  }
  return text.str();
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
  lines.push_back("override: QX_PROXY_HOST=" + quotedText(reading->host) +
                  ", QX_PROXY_PORT=" + quotedText(reading->portText) +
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

std::string pacAnswer(const ProxyList& answer) {
  std::string text;
  for (const Proxy& proxy : answer) {
    if (!text.empty()) text += "; ";
    text += describe(proxy);
  }
  return text.empty() ? "NONE" : text;
}

nlohmann::ordered_json jsonAnswer(const ProxyList& answer) {
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (const Proxy& proxy : answer) {
    if (proxy == Proxy::NO_PROXY) {
      entries.push_back({{"type", "direct"}});
    } else {
      entries.push_back({{"type", "proxy"},
                         {"host", proxy.getHost()},
                         {"port", proxy.getPort()},
                         {"credentials", proxy.hasCredentials()}});
    }
  }
  return entries;
}

std::string quotedText(std::string_view text) {
  std::string result = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      result += '\\';
      result += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      result += escape;
    } else {
      result += c;
    }
  }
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
