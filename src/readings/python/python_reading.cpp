#include "readings/python/python_reading.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parsing/password_mask.h"
#include "parsing/url_components.h"
#include "readings/case_fold.h"
#include "readings/python/python_selector.h"
#include "readings/unicode_text.h"
#include "readings/variables.h"

namespace foundation::httpproxy::readings {

namespace python_detail {

namespace {

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// `bytes` decoded as UTF-8 with errors="replace", as CPython decodes: each maximal piece of an
// ill-formed sequence (Unicode's "maximal subpart") becomes U+FFFD, written in UTF-8 again.
std::string utf8WithReplacement(const std::string& bytes) {
  const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80;  // the second byte's range; the others' is 80..BF
    unsigned char high = 0xBF;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    std::size_t good = length == 0 ? 0 : 1;
    while (good < length && i + good < bytes.size()) {
      const unsigned char next = byte(i + good);
      if (next < (good == 1 ? low : 0x80) || next > (good == 1 ? high : 0xBF)) break;
      ++good;
    }
    if (length != 0 && good == length) {
      text.append(bytes, i, length);
      i += length;
    } else {
      text += "\xEF\xBF\xBD";
      i += good == 0 ? 1 : good;
    }
  }
  return text;
}

}  // namespace

std::string_view strip(std::string_view text) { return pythonStrip(text); }

bool isProxyVariable(std::string_view name) { return endsWith(foldedCopy(name), "_proxy"); }

std::map<std::string, std::pair<std::string, std::string>> proxiesOf(
    const std::vector<std::pair<std::string, std::string>>& variables, bool underCgi) {
  std::map<std::string, std::pair<std::string, std::string>> proxies;
  for (const auto& [name, value] : variables) {
    if (!value.empty() && isProxyVariable(name)) {
      proxies[foldedCopy(name).substr(0, name.size() - 6)] = {name, value};
    }
  }
  if (underCgi) proxies.erase("http");
  for (const auto& [name, value] : variables) {
    if (!endsWith(name, "_proxy")) continue;
    const std::string key = foldedCopy(name).substr(0, name.size() - 6);
    if (!value.empty()) {
      proxies[key] = {name, value};
    } else {
      proxies.erase(key);
    }
  }
  return proxies;
}

std::vector<std::pair<std::string, std::string>> variablesOf(const VariableSource* source) {
  std::vector<std::pair<std::string, std::string>> variables;
  if (source == nullptr) return environmentEntries();
  // A lookup cannot list names: those of the schemes urllib opens, of WebSocket and gopher, of
  // ProxyHandler's "default" and "unknown" handlers, and no_proxy.
  for (const char* key : {"http", "https", "ftp", "file", "data", "ws", "wss", "gopher", "default",
                          "unknown", "no"}) {
    for (const std::string& name :
         {std::string(key) + "_proxy", asciiUpperName(std::string(key) + "_proxy")}) {
      if (std::optional<std::string> value = (*source)(name)) variables.emplace_back(name, *value);
    }
  }
  return variables;
}

Hop readHop(const std::string& value) {
  Hop hop;
  // _splittype: a scheme is the text before the first ':' holding no '/'.
  std::string_view rest = value;
  const std::size_t colon = value.find(':');
  if (colon != std::string::npos && colon > 0 &&
      std::string_view(value).substr(0, colon).find('/') == std::string_view::npos) {
    hop.scheme = foldedCopy(std::string_view(value).substr(0, colon));
    rest = std::string_view(value).substr(colon + 1);
  }
  std::string_view authority;
  if (rest.empty() || rest.front() != '/') {
    hop.scheme.reset();
    authority = value;
  } else {
    if (rest.size() < 2 || rest[1] != '/') return hop;
    const std::size_t at = rest.find('@');
    const std::size_t end = rest.find('/', at != std::string_view::npos ? at : 2);
    authority = rest.substr(2, end == std::string_view::npos ? end : end - 2);
  }
  hop.parsed = true;
  std::string_view hostport = authority;
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = authority.substr(0, at);
    hostport = authority.substr(at + 1);
    if (const std::size_t separator = userinfo.find(':'); separator != std::string_view::npos) {
      const std::string_view user = userinfo.substr(0, separator);
      const std::string_view password = userinfo.substr(separator + 1);
      if (!user.empty() && !password.empty()) {
        hop.hasCredentials = true;
        // unquote(): UTF-8, each ill-formed piece replaced by U+FFFD.
        hop.username = utf8WithReplacement(percentDecode(user));
        hop.password = utf8WithReplacement(percentDecode(password));
      }
    }
  }
  // urllib takes the host after the authority's last '@', which is the value's last one unless
  // a '/' in the password ended the authority early: then its host is a piece of the password.
  hop.hostFromPassword =
      startsInsidePassword(value, static_cast<std::size_t>(hostport.data() - value.data()));
  hop.hostport = percentDecode(hostport);
  // http.client's _get_hostport and its refusal of blanks and control bytes in a host.
  std::string host = hop.hostport;
  const std::size_t lastColon = host.rfind(':');
  const std::size_t lastBracket = host.rfind(']');
  if (lastColon != std::string::npos &&
      (lastBracket == std::string::npos || lastColon > lastBracket)) {
    const std::string_view digits = strip(std::string_view(host).substr(lastColon + 1));
    if (!digits.empty()) {
      // int(): a sign, then digits with single '_' between them; leading zeros are fine.
      std::string_view number = digits;
      bool negative = false;
      if (number.front() == '+' || number.front() == '-') {
        negative = number.front() == '-';
        number.remove_prefix(1);
      }
      if (number.empty() || number.front() == '_' || number.back() == '_') return hop;
      long parsed = 0;
      for (std::size_t i = 0; i < number.size(); ++i) {
        const char c = number[i];
        if (c == '_' && number[i - 1] != '_') continue;
        if (!ascii::isDigit(c)) return hop;  // "nonnumeric port"
        if (parsed <= 65535) parsed = parsed * 10 + (c - '0');
      }
      // A negative port or one past 65535 is refused when the connection is made.
      if (negative && parsed != 0) return hop;
      hop.port = parsed;
    }
    host.erase(lastColon);
  }
  // _validate_host() reads the host without its port, which int() has stripped of blanks.
  for (const char c : host) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return hop;
  }
  if (host.empty() || host == "[]") return hop;
  hop.host = std::move(host);
  hop.usableHost = true;
  return hop;
}

// Flattened, as ReadingSelector says.
[[gnu::flatten]] ProxyList PythonProxySelector::select(const std::string& url) const {
  return route<false>(url, nullptr);
}

}  // namespace python_detail

using python_detail::forEachPythonName;
using python_detail::lowerName;
using python_detail::PythonProxySelector;

std::shared_ptr<ReadingSelector> pythonProxySelector(const VariableSource* source,
                                                     std::vector<VariableLookup>* taken) {
  return std::make_shared<PythonProxySelector>(source, taken);
}

std::optional<std::string> writtenPythonEntry(std::string_view list, std::string_view held) {
  std::optional<std::string> written;
  if (list == "*") return written;
  forEachPythonName(list, [&](std::string_view text, std::string_view name) {
    if (!written && (name.empty() ? held == "." : lowerName(name) == held)) {
      written = std::string(text);
    }
  });
  return written;
}

}  // namespace foundation::httpproxy::readings
