#include "readings/python/python_reading.h"

#include <algorithm>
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

namespace {

bool isHex(char c) { return ascii::isHexDigit(c); }

// ipaddress.IPv4Address(text), strict: four decimal parts from 0 to 255, without leading zeros.
bool pythonIpv4(std::string_view text) {
  int parts = 0;
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view part = text.substr(0, dot);
    if (part.empty() || part.size() > 3 || ++parts > 4) return false;
    for (const char c : part) {
      if (!ascii::isDigit(c)) return false;
    }
    if (part.size() > 1 && part.front() == '0') return false;
    if (std::stoi(std::string(part)) > 255) return false;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return parts == 4;
}

// ipaddress.IPv6Address(text) (Python 3.11 and 3.13 Lib/ipaddress.py _ip_int_from_string()): a
// scope after '%', then three to eight groups of one to four hex digits, the last two of which
// may be a strict IPv4 address, and one "::" at most.
bool pythonIpv6(std::string_view text) {
  if (const std::size_t percent = text.find('%'); percent != std::string_view::npos) {
    const std::string_view scope = text.substr(percent + 1);
    if (scope.empty() || scope.find('%') != std::string_view::npos) return false;
    text = text.substr(0, percent);
  }
  if (text.empty()) return false;
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon == std::string_view::npos ? colon : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() < 3) return false;
  std::size_t groups = parts.size();
  if (parts.back().find('.') != std::string_view::npos) {
    if (!pythonIpv4(parts.back())) return false;
    parts.back() = "0";
    parts.push_back("0");
    groups = parts.size();
  }
  if (groups > 9) return false;
  std::optional<std::size_t> skip;
  for (std::size_t i = 1; i + 1 < groups; ++i) {
    if (parts[i].empty()) {
      if (skip) return false;
      skip = i;
    }
  }
  std::size_t high = groups;
  std::size_t low = 0;
  if (skip) {
    high = *skip;
    low = groups - *skip - 1;
    if (parts.front().empty() && --high != 0) return false;
    if (parts.back().empty() && --low != 0) return false;
    if (8 < high + low + 1) return false;
  } else if (groups != 8 || parts.front().empty() || parts.back().empty()) {
    return false;
  }
  const auto hextet = [](std::string_view group) {
    return !group.empty() && group.size() <= 4 && std::all_of(group.begin(), group.end(), isHex);
  };
  for (std::size_t i = 0; i < high; ++i) {
    if (!hextet(parts[i])) return false;
  }
  for (std::size_t i = groups - low; i < groups; ++i) {
    if (!hextet(parts[i])) return false;
  }
  return true;
}

// _check_bracketed_host(): an IPvFuture address ("v1.x"), or an IPv6 one (an IPv4 one is
// refused in brackets).
bool bracketedHostRefused(std::string_view host) {
  if (!host.empty() && host.front() == 'v') {
    std::size_t i = 1;
    while (i < host.size() && isHex(host[i])) ++i;
    return i == 1 || i + 1 >= host.size() || host[i] != '.';
  }
  if (pythonIpv4(host)) return true;
  return !pythonIpv6(host);
}

// Code points of UTF-8 text, each ill-formed piece one U+FFFD (as utf8WithReplacement()).
template <typename Visit>
void forEachCodePoint(const std::string& text, Visit&& visit) {
  const std::string decoded = utf8WithReplacement(text);
  for (std::size_t i = 0; i < decoded.size();) {
    const auto lead = static_cast<unsigned char>(decoded[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t j = 1; j < length; ++j) {
      point = (point << 6) | (static_cast<unsigned char>(decoded[i + j]) & 0x3F);
    }
    visit(point);
    i += length;
  }
}

// putheader(): the value written in Latin-1, with no line broken but by a blank after it.
bool headerRefused(const std::string& value) {
  bool refused = false;
  forEachCodePoint(value, [&refused](char32_t point) { refused = refused || point > 0xFF; });
  for (std::size_t i = 0; i < value.size() && !refused; ++i) {
    const char next = i + 1 < value.size() ? value[i + 1] : '\0';
    if (value[i] == '\n') refused = next != ' ' && next != '\t';
    if (value[i] == '\r') refused = next != ' ' && next != '\t' && next != '\n';
  }
  return refused;
}

}  // namespace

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
  // unquote(): UTF-8, each ill-formed piece replaced by U+FFFD.
  hop.hostport = utf8WithReplacement(percentDecode(hostport));
  const std::optional<HostPort> connection = connectionHostPort(hop.hostport);
  if (!connection) {
    const std::optional<HostPort> written = tunnelHostPort(hop.hostport);
    hop.emptyHost = written && (written->host.empty() || written->host == "[]");
    return hop;
  }
  // _get_hostport() drops the brackets of any host written in them ("[v1.x]" is the name
  // "v1.x"); the connection writes them again for an IPv6 address alone.
  hop.host = connection->host;
  if (hop.host.size() >= 2 && hop.host.front() == '[' && hop.host.back() == ']') {
    hop.host = hop.host.substr(1, hop.host.size() - 2);
    if (hop.host.empty()) return hop;
  }
  if (pythonIpv6(hop.host)) hop.host = "[" + hop.host + "]";
  hop.port = connection->port;
  hop.usableHost = true;
  return hop;
}

std::optional<HostPort> tunnelHostPort(const std::string& hostport) {
  HostPort parsed;
  std::string host = hostport;
  const std::size_t lastColon = host.rfind(':');
  const std::size_t lastBracket = host.rfind(']');
  if (lastColon != std::string::npos &&
      (lastBracket == std::string::npos || lastColon > lastBracket)) {
    const std::string_view written = std::string_view(host).substr(lastColon + 1);
    const std::string_view digits = strip(written);
    // int() refuses blanks alone, as only "" is the default port, and strips no separator
    // control (U+001C to U+001F), which str.strip() does.
    if (digits.empty() && !written.empty()) return std::nullopt;
    for (const char c :
         written.substr(0, static_cast<std::size_t>(digits.data() - written.data()))) {
      if (c >= '\x1c' && c <= '\x1f') return std::nullopt;
    }
    for (const char c :
         written.substr(static_cast<std::size_t>(digits.data() - written.data()) + digits.size())) {
      if (c >= '\x1c' && c <= '\x1f') return std::nullopt;
    }
    if (!digits.empty()) {
      // int(): a sign, then digits with single '_' between them; leading zeros are fine.
      std::string_view number = digits;
      bool negative = false;
      if (number.front() == '+' || number.front() == '-') {
        negative = number.front() == '-';
        number.remove_prefix(1);
      }
      if (number.empty() || number.front() == '_' || number.back() == '_') return std::nullopt;
      long value = 0;
      for (std::size_t i = 0; i < number.size(); ++i) {
        const char c = number[i];
        if (c == '_' && number[i - 1] != '_') continue;
        if (!ascii::isDigit(c)) return std::nullopt;  // "nonnumeric port"
        if (value <= 65535) value = value * 10 + (c - '0');
      }
      parsed.port = negative && value != 0 ? -2 : value;
    }
    host.erase(lastColon);
  }
  parsed.host = std::move(host);
  return parsed;
}

std::optional<HostPort> connectionHostPort(const std::string& hostport) {
  std::optional<HostPort> parsed = tunnelHostPort(hostport);
  // A negative port or one past 65535 is refused when the connection is made.
  if (!parsed || parsed->port == -2) return std::nullopt;
  // _validate_host() reads the host without its port, which int() has stripped of blanks.
  for (const char c : parsed->host) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
  }
  if (parsed->host.empty() || parsed->host == "[]") return std::nullopt;
  return parsed;
}

bool urlsplitRefuses(std::string_view url) {
  // Most URLs hold no bracket at all.
  if (url.find_first_of("[]") == std::string_view::npos) return false;
  // Leading C0 controls and blanks are stripped, and tabs and line ends taken out everywhere.
  std::size_t start = 0;
  while (start < url.size() && static_cast<unsigned char>(url[start]) <= 0x20) ++start;
  std::string text;
  for (const char c : url.substr(start)) {
    if (c != '\t' && c != '\r' && c != '\n') text += c;
  }
  std::string_view rest = text;
  const std::size_t colon = rest.find(':');
  if (colon != std::string_view::npos && colon > 0 && ascii::isLetter(rest.front()) &&
      std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(colon),
                  ascii::isSchemeCharacter)) {
    rest.remove_prefix(colon + 1);
  }
  if (rest.substr(0, 2) != "//") return false;
  const std::string_view netloc = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
  const bool open = netloc.find('[') != std::string_view::npos;
  const bool close = netloc.find(']') != std::string_view::npos;
  if (open != close) return true;
  if (!open) return false;
  // _check_bracketed_netloc()
  std::string_view hostAndPort = netloc.substr(netloc.rfind('@') + 1);
  const std::size_t bracket = hostAndPort.find('[');
  std::string_view host;
  if (bracket != std::string_view::npos) {
    if (bracket != 0) return true;
    const std::string_view bracketed = hostAndPort.substr(1);
    const std::size_t end = bracketed.find(']');
    host = bracketed.substr(0, end);
    const std::string_view port =
        end == std::string_view::npos ? std::string_view() : bracketed.substr(end + 1);
    if (!port.empty() && port.front() != ':') return true;
  } else {
    host = hostAndPort.substr(0, hostAndPort.find(':'));
  }
  return bracketedHostRefused(host);
}

namespace {

// The "idna" codec's encode(): no empty label but the last, none of 64 bytes or more in an ASCII
// name; in a name outside ASCII, labels between '.', U+3002, U+FF0E and U+FF61, none empty but
// the last, and none outside ASCII that starts with "xn--". Nameprep and Punycode are not
// followed: a label's length outside ASCII is not told.
bool idnaCodecRefuses(std::string_view name) {
  const bool ascii = !hasNonAscii(name);
  std::vector<std::string_view> labels;
  for (std::size_t start = 0;;) {
    std::size_t dot = name.find('.', start);
    std::size_t width = 1;
    if (!ascii) {
      for (const std::string_view stop : {"\xE3\x80\x82", "\xEF\xBC\x8E", "\xEF\xBD\xA1"}) {
        const std::size_t at = name.find(stop, start);
        if (at < dot) {
          dot = at;
          width = stop.size();
        }
      }
    }
    labels.push_back(name.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + width;
  }
  if (labels.size() > 1 && labels.back().empty()) labels.pop_back();
  for (const std::string_view label : labels) {
    if (label.empty() && (!ascii || labels.size() > 1)) return true;
    if (ascii && label.size() >= 64) return true;
    if (!ascii && hasNonAscii(label) && label.size() >= 4 &&
        equalsFolded(label.substr(0, 4), "xn--")) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool tunnelRefused(const std::string& hostport, bool tunnelHostEncoded) {
  const std::optional<HostPort> tunnel = tunnelHostPort(hostport);
  if (!tunnel) return true;
  if (!tunnelHostEncoded) return false;
  std::string_view name = tunnel->host;
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  }
  return idnaCodecRefuses(name);
}

bool httpClientRefuses(std::string_view url, Sends sends, bool tunnelHostEncoded) {
  if (sends == Sends::Nothing) return false;
  // Request: unwrap()'s strip(), the fragment after the last '#' left out, and _splithost().
  url = strip(url);
  const std::string_view full = url.substr(0, url.rfind('#'));
  const std::size_t colon = full.find(':');
  const std::string_view rest =
      colon == std::string_view::npos ? std::string_view() : full.substr(colon + 1);
  std::string_view netloc;
  std::string_view path = rest;
  // A URL without an authority ("mailto:a@example.com") through a proxy gets a Host header of
  // None, which putheader() refuses (TypeError).
  if (rest.substr(0, 2) != "//" && sends == Sends::Proxied) return true;
  if (rest.substr(0, 2) == "//") {
    const std::size_t end = rest.find_first_of("/?#", 2);
    netloc = rest.substr(2, end == std::string_view::npos ? end : end - 2);
    path = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  // Most URLs are printable ASCII, with an authority that holds no escape, port or user part.
  const bool plain = std::all_of(url.begin(), url.end(), [](char c) {
    return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7f;
  });
  if (plain && !netloc.empty() && netloc != "[]" &&
      netloc.find_first_of("%:@") == std::string_view::npos) {
    return sends == Sends::Tunneled && tunnelHostEncoded && idnaCodecRefuses(netloc);
  }
  // putrequest(): the target holds no control byte or blank, and is ASCII. Through a proxy it is
  // Request.full_url, which writes the fragment again.
  const std::string_view target = sends == Sends::Proxied ? url : path;
  for (const char c : target) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7f) return true;
  }
  // The Host header: Request.host, decoded, as the request processor adds it before any proxy
  // handler runs.
  const std::string host = percentDecode(netloc);
  if (headerRefused(host)) return true;
  if (sends == Sends::Tunneled) return tunnelRefused(host, tunnelHostEncoded);
  if (sends == Sends::Proxied) return false;
  // A direct connection to an empty host or port is made, to the local machine.
  const std::optional<HostPort> direct = tunnelHostPort(host);
  return !direct || std::any_of(direct->host.begin(), direct->host.end(), [](char c) {
    return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
  });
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
                                                     ToolVersion version,
                                                     std::vector<VariableLookup>* taken) {
  return std::make_shared<PythonProxySelector>(source, version, taken);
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
