// KDE's answers (kio src/core/kprotocolmanager.cpp, KF5 5.103 and 5.116): proxiesForUrl() asks
// shouldIgnoreProxyFor() first, then by proxyType(): manual mode answers proxyFor(scheme), then
// socksProxy as "socks://..."; the environment mode the same from the variables those keys name
// (getSystemProxyFor()); PAC and WPAD ask the kded proxy scout for http*, ftp* and webdav URLs;
// an empty list is "DIRECT". KIO's http worker (kio src/ioslaves/http/http.cpp) reads each entry
// as a QUrl and uses it as an HTTP proxy, only for the http scheme here, at the port it dials:
// connectToHost(url.host(), url.port()) takes the port as a quint16, so an entry without one,
// whose QUrl::port() is -1, is dialled at 65535.
#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>

#include "desktop/ignore_index.h"
#include "desktop/kde.h"
#include "httpproxy/diagnostics.h"
#include "model/proxy_list_access.h"
#include "readings/case_fold.h"

namespace foundation::httpproxy::desktop {

namespace {

// What QUrl makes of the URL, for the rules that read it.
struct QtUrl {
  std::string scheme;  // in lower case
  std::string userInfo;
  std::string host;  // in lower case, an IPv6 literal without brackets
  int port = -1;
  bool valid = true;  // QUrl::isValid(): false for an unbracketed ':', a blank or a control
                      // character in the host, or a bad port
};

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool asciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The same pieces as views into the URL, as written: the scheme and the host not yet in lower case.
struct UrlPieces {
  std::string_view scheme;
  std::string_view userInfo;
  std::string_view host;
  int port = -1;
  bool valid = true;  // as QtUrl::valid
};

// `url` ends at the NUL after its string: strcspn() finds the authority's end, and is asked again
// past any NUL inside it. Without `checked` the host is not read for what makes QUrl refuse it
// (`valid` then speaks only of the port), for a caller that reads no `valid`.
UrlPieces splitPieces(const std::string& url, bool checked) {
  UrlPieces parsed;
  std::string_view rest = url;
  const std::size_t colon = rest.find(':');
  if (colon != std::string_view::npos && colon > 0 && asciiAlnum(rest[0]) &&
      !(rest[0] >= '0' && rest[0] <= '9') &&
      std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(colon),
                  [](char c) { return asciiAlnum(c) || c == '+' || c == '-' || c == '.'; })) {
    parsed.scheme = rest.substr(0, colon);
    rest.remove_prefix(colon + 1);
  }
  if (rest.substr(0, 2) != "//") return parsed;
  rest.remove_prefix(2);
  std::size_t end = std::strcspn(rest.data(), "/?#");
  while (end < rest.size() && rest[end] == '\0')
    end += 1 + std::strcspn(rest.data() + end + 1, "/?#");
  std::string_view authority = rest.substr(0, std::min(end, rest.size()));
  // The last '@' and the last ':' after it, found with memrchr() rather than byte by byte.
  if (const void* at = ::memrchr(authority.data(), '@', authority.size())) {
    const std::size_t length =
        static_cast<std::size_t>(static_cast<const char*>(at) - authority.data());
    parsed.userInfo = authority.substr(0, length);
    authority.remove_prefix(length + 1);
  }
  std::string_view portText;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    parsed.host =
        authority.substr(1, close == std::string_view::npos ? authority.size() - 1 : close - 1);
    if (close != std::string_view::npos && close + 1 < authority.size() &&
        authority[close + 1] == ':') {
      portText = authority.substr(close + 2);
    }
  } else {
    const void* portColon = ::memrchr(authority.data(), ':', authority.size());
    const std::size_t length =
        portColon == nullptr
            ? authority.size()
            : static_cast<std::size_t>(static_cast<const char*>(portColon) - authority.data());
    parsed.host = authority.substr(0, length);
    if (portColon != nullptr) portText = authority.substr(length + 1);
    if (checked && std::memchr(parsed.host.data(), ':', parsed.host.size()) != nullptr) {
      parsed.valid = false;
    }
  }
  if (checked && std::any_of(parsed.host.begin(), parsed.host.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
      })) {
    parsed.valid = false;
  }
  if (!portText.empty()) {
    int port = 0;
    for (const char c : portText) {
      if (c < '0' || c > '9' || port > 65535) {
        parsed.valid = false;
        return parsed;
      }
      port = port * 10 + (c - '0');
    }
    if (port <= 65535) {
      parsed.port = port;
    } else {
      parsed.valid = false;
    }
  }
  return parsed;
}

// `text` in lower case into `out`, which holds at least as many bytes.
std::string_view lowered(std::string_view text, char* out) {
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = asciiLower(text[i]);
  return std::string_view(out, text.size());
}

QtUrl splitUrl(const std::string& url) {
  const UrlPieces pieces = splitPieces(url, true);
  QtUrl parsed;
  parsed.scheme.resize(pieces.scheme.size());
  lowered(pieces.scheme, parsed.scheme.data());
  parsed.userInfo = std::string(pieces.userInfo);
  parsed.host.resize(pieces.host.size());
  lowered(pieces.host, parsed.host.data());
  parsed.port = pieces.port;
  parsed.valid = pieces.valid;
  return parsed;
}

std::optional<std::pair<bool, std::array<std::uint8_t, 16>>> addressOf(const std::string& text) {
  std::array<std::uint8_t, 16> bytes{};
  const std::string address = kdeTrimmed(text);
  if (::inet_pton(AF_INET, address.c_str(), bytes.data()) == 1) return std::make_pair(false, bytes);
  if (::inet_pton(AF_INET6, address.c_str(), bytes.data()) == 1) return std::make_pair(true, bytes);
  return std::nullopt;
}

std::string decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// One entry of proxiesForUrl() in this library's shape: a Proxy, or nullopt with why not.
std::optional<Proxy> speakable(const std::string& entry, std::string* why) {
  const QtUrl url = splitUrl(entry);
  if (url.scheme != "http") {
    *why = url.scheme == "socks"   ? "SOCKS cannot be spoken here"
           : url.scheme == "https" ? "TLS to the proxy cannot be spoken here"
           : url.scheme.empty()    ? "it has no scheme, which KIO's clients need"
                                   : "a " + url.scheme + " proxy cannot be spoken here";
    return std::nullopt;
  }
  if (!url.valid) {
    *why =
        "QUrl refuses it (a ':' in an unbracketed host, or a port that is no port), and KIO "
        "drops it";
    return std::nullopt;
  }
  if (url.host.empty()) {
    *why = "it names no host";
    return std::nullopt;
  }
  const std::string host =
      url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
  const unsigned short port = static_cast<unsigned short>(url.port >= 0 ? url.port : 65535);
  if (url.userInfo.empty()) return Proxy(host, port);
  const std::size_t colon = url.userInfo.find(':');
  const PasswordCredentials credentials(
      decoded(url.userInfo.substr(0, colon)),
      colon == std::string::npos ? "" : decoded(url.userInfo.substr(colon + 1)));
  return Proxy(host, port, credentials);
}

std::string_view adjustProtocol(std::string_view scheme) {
  if (scheme == "webdav") return "http";
  if (scheme == "webdavs") return "https";
  return scheme;
}

bool separator(char c) { return c == ',' || c == ' '; }

}  // namespace

std::optional<KdeSubnet> parseKdeSubnet(const std::string& written) {
  const std::string entry = kdeTrimmed(written);
  if (entry.empty()) return std::nullopt;
  KdeSubnet subnet;
  subnet.written = written;
  const std::size_t slash = entry.find('/');
  std::string net = entry.substr(0, slash);
  subnet.v6 = net.find(':') != std::string::npos;
  int bits = -1;
  if (slash != std::string::npos) {
    const std::string mask = kdeTrimmed(entry.substr(slash + 1));
    if (!mask.empty() &&
        std::all_of(mask.begin(), mask.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }) &&
        mask.size() <= 3) {
      bits = std::stoi(mask);
    } else if (!subnet.v6) {
      std::array<std::uint8_t, 16> m{};
      if (::inet_pton(AF_INET, mask.c_str(), m.data()) != 1) return std::nullopt;
      const std::uint32_t value =
          static_cast<std::uint32_t>(m[0]) << 24 | static_cast<std::uint32_t>(m[1]) << 16 |
          static_cast<std::uint32_t>(m[2]) << 8 | static_cast<std::uint32_t>(m[3]);
      bits = 0;
      while (bits < 32 && (value & (0x80000000u >> bits))) ++bits;
      if (bits < 32 && (value << bits) != 0) return std::nullopt;  // not contiguous
    } else {
      return std::nullopt;
    }
  }
  if (!subnet.v6) {
    // A partial IPv4 address ("192.168") is a network of its parts' bits.
    std::size_t parts = 1 + static_cast<std::size_t>(std::count(net.begin(), net.end(), '.'));
    if (parts > 4) return std::nullopt;
    if (bits < 0) bits = static_cast<int>(8 * parts);
    for (; parts < 4; ++parts) net += ".0";
  } else if (bits < 0) {
    bits = 128;
  }
  const auto address = addressOf(net);
  if (!address || address->first != subnet.v6 || bits > (subnet.v6 ? 128 : 32)) return std::nullopt;
  subnet.bytes = address->second;
  subnet.length = static_cast<unsigned>(bits);
  return subnet;
}

std::optional<std::string> kdeRevmatch(std::string_view host, std::string_view list) {
  long h = static_cast<long>(host.size()) - 1;
  long n = static_cast<long>(list.size()) - 1;
  const long start = h;
  while (n >= 0) {
    if (h < 0 || host[static_cast<std::size_t>(h)] != list[static_cast<std::size_t>(n)]) {
      h = start;
      while (--n >= 0 && !separator(list[static_cast<std::size_t>(n)])) {
      }
      while (--n >= 0 && separator(list[static_cast<std::size_t>(n)])) {
      }
      continue;
    }
    if (n == 0 || separator(list[static_cast<std::size_t>(n - 1)])) {
      const std::size_t from = static_cast<std::size_t>(n);
      const std::size_t to = list.find_first_of(", ", from);
      return std::string(
          list.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from));
    }
    if (h == 0) {
      // The host is used up inside a longer entry. revmatch() then answers for the whole list:
      // a match where a '/' comes before (an entry written as a URL, "http://bugs.kde.org"), and
      // otherwise none, whatever the entries before it hold.
      if (list[static_cast<std::size_t>(n - 1)] != '/') return std::nullopt;
      std::size_t from = static_cast<std::size_t>(n);
      while (from > 0 && !separator(list[from - 1])) --from;
      const std::size_t to = list.find_first_of(", ", static_cast<std::size_t>(n));
      return std::string(
          list.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from));
    }
    --h;
    --n;
  }
  return std::nullopt;
}

KdeSelector::KdeSelector(const KdeReading& reading, std::shared_ptr<ProxySelector> pacSelector,
                         std::function<std::vector<std::string>(const std::string&)> lookUp)
    : proxyType(reading.proxyType),
      proxies(reading.proxies),
      reversed(reading.proxyType == 1 && reading.reversedException),
      socksNamed(reading.socksNamed),
      useNoProxyList(reading.proxyType == 1 || reading.proxyType == 4),
      autoconfigUrl(reading.autoconfigUrl),
      pac(std::move(pacSelector)),
      resolver(std::move(lookUp)) {
  if (useNoProxyList) {
    // Each scheme's entries, and those of a scheme without a proxy: socks alone, if any.
    std::vector<std::string> socks;
    const auto found = proxies.find("socks");
    if (found != proxies.end() && (!found->second.empty() || socksNamed)) {
      const std::size_t scheme = found->second.find("://");
      socks.push_back("socks://" +
                      found->second.substr(scheme == std::string::npos ? 0 : scheme + 3));
    }
    for (const auto& [scheme, value] : proxies) {
      std::vector<std::string> entries;
      if (!value.empty()) entries.push_back(value);
      entries.insert(entries.end(), socks.begin(), socks.end());
      targets.emplace(scheme, targetOf(entries));
    }
    fallback = targetOf(socks);
  } else {
    fallback = targetOf({});
    return;
  }
  std::string rest;
  const std::string& list = reading.noProxyForText;
  std::size_t begin = 0;
  while (begin <= list.size()) {
    std::size_t end = list.find(',', begin);
    if (end == std::string::npos) end = list.size();
    const std::string entry = list.substr(begin, end - begin);
    if (std::optional<KdeSubnet> subnet = parseKdeSubnet(entry)) {
      subnets.push_back(std::move(*subnet));
    } else {
      if (begin > 0) rest += ',';
      rest += entry;
    }
    begin = end + 1;
  }
  noProxy = std::make_shared<KdeSuffixIndex>(kdeLower(kdeTrimmed(rest)));
}

KdeDecision KdeSelector::decide(const std::string& url, bool explain) const {
  KdeDecision decision;
  const QtUrl parsed = splitUrl(url);
  bool isMatch = false;
  if (noProxy && !noProxy->empty()) {
    const std::string& host = parsed.host;
    decision.matchedEntry = noProxy->find(host);
    if (!decision.matchedEntry && parsed.port > 0 && host.size() < 250) {
      char withPort[256];
      host.copy(withPort, host.size());
      const int written =
          std::snprintf(withPort + host.size(), sizeof withPort - host.size(), ":%d", parsed.port);
      decision.matchedEntry = noProxy->find(
          std::string_view(withPort, host.size() + static_cast<std::size_t>(written)));
    }
    if (!decision.matchedEntry && !host.empty() && host.find('.') == std::string::npos) {
      decision.matchedEntry = noProxy->find("<local>");
    }
    isMatch = decision.matchedEntry.has_value();
  }
  if (!isMatch && !subnets.empty() && !parsed.host.empty()) {
    auto address = addressOf(parsed.host);
    if (!address && resolver) {
      const std::vector<std::string> found = resolver(parsed.host);
      if (!found.empty()) address = addressOf(found.front());
    }
    if (address) {
      for (const KdeSubnet& subnet : subnets) {
        if (subnet.v6 != address->first) continue;
        bool inside = true;
        for (unsigned bit = 0; bit < subnet.length && inside; ++bit) {
          const std::uint8_t flag = static_cast<std::uint8_t>(0x80 >> (bit % 8));
          inside = (subnet.bytes[bit / 8] & flag) == (address->second[bit / 8] & flag);
        }
        if (inside) {
          decision.matchedEntry = subnet.written;
          isMatch = true;
          break;
        }
      }
    } else if (explain) {
      decision.lines.push_back("NoProxyFor's address ranges are not tried for " + parsed.host +
                               ": no resolver was given to look it up");
    }
  }
  if (reversed != isMatch) {
    decision.answer = ProxyList{Proxy::NO_PROXY};
    decision.desktopAnswer = "DIRECT";
    if (explain) {
      decision.lines.push_back(reversed ? "ReversedException: no NoProxyFor entry matches " +
                                              parsed.host + ", so DIRECT"
                                        : "NoProxyFor entry \"" + *decision.matchedEntry +
                                              "\" matches " + parsed.host + ": DIRECT");
    }
    return decision;
  }
  if (explain && reversed) {
    decision.lines.push_back("ReversedException: NoProxyFor entry \"" + *decision.matchedEntry +
                             "\" matches " + parsed.host + ", so the proxy");
  }
  const std::string protocol(adjustProtocol(parsed.scheme));
  if (proxyType == 2 || proxyType == 3) {
    if (protocol.rfind("http", 0) == 0 || protocol.rfind("ftp", 0) == 0) {
      if (proxyType == 2 && pac) decision.answer = pac->select(url);
      if (explain) {
        decision.desktopAnswer = "the proxy scout's answer";
        decision.lines.push_back(proxyType == 3
                                     ? "WPAD mode: WPAD is never done here, so nothing is proposed"
                                 : pac ? "PAC mode: the script at " + autoconfigUrl + " answers"
                                       : "PAC mode: no PAC selector was given for " +
                                             autoconfigUrl + ", so nothing is proposed");
      }
      return decision;
    }
  }
  const auto found = targets.find(protocol);
  const Target& chosen = found != targets.end() ? found->second : fallback;
  decision.answer = chosen.answer;
  if (explain) {
    decision.desktopAnswer = chosen.text;
    decision.lines.insert(decision.lines.end(), chosen.lines.begin(), chosen.lines.end());
    if (chosen.lines.empty()) decision.lines.push_back("no proxy for " + protocol + ": DIRECT");
  }
  return decision;
}

KdeSelector::Target KdeSelector::targetOf(const std::vector<std::string>& entries) {
  Target made;
  if (entries.empty()) {
    made.answer = ProxyList{Proxy::NO_PROXY};
    made.text = "DIRECT";
    return made;
  }
  for (const std::string& entry : entries) {
    if (!made.text.empty()) made.text += ", ";
    made.text += maskPassword(entry);
  }
  for (const std::string& entry : entries) {
    std::string why;
    const std::optional<Proxy> proxy = speakable(entry, &why);
    if (!proxy) {
      made.lines.push_back("\"" + maskPassword(entry) + "\" ends the answer: " + why);
      break;
    }
    made.lines.push_back("\"" + maskPassword(entry) + "\": the proxy");
    made.answer.append(*proxy);
  }
  return made;
}

// decide() without its explanation, for the modes and lists that need no address: the same steps
// on views into the URL, the host and the scheme in lower case on the stack.
ProxyList KdeSelector::select(const std::string& url) const {
  if (proxyType == 2 || proxyType == 3 || !subnets.empty()) return decide(url, false).answer;
  const UrlPieces pieces = splitPieces(url, false);
  char hostBuffer[256];
  char schemeBuffer[32];
  if (pieces.host.size() >= 250 || pieces.scheme.size() > sizeof schemeBuffer) {
    return decide(url, false).answer;
  }
  bool isMatch = false;
  if (noProxy && !noProxy->empty()) {
    // Most hosts are written in lower case, and are compared as they stand.
    std::string_view host = pieces.host;
    if (readings::hasUpperCase(host)) host = lowered(host, hostBuffer);
    isMatch = noProxy->covers(host);
    if (!isMatch && pieces.port > 0) {
      // host:port, as QString::number() writes the port.
      if (host.data() != hostBuffer) host.copy(hostBuffer, host.size());
      char* end = hostBuffer + host.size();
      *end++ = ':';
      end = std::to_chars(end, hostBuffer + sizeof hostBuffer, pieces.port).ptr;
      isMatch =
          noProxy->covers(std::string_view(hostBuffer, static_cast<std::size_t>(end - hostBuffer)));
    }
    if (!isMatch && !host.empty() && host.find('.') == std::string_view::npos) {
      isMatch = noProxy->covers("<local>");
    }
  }
  if (reversed != isMatch) return ProxyListAccess::directConnection();
  const std::string_view scheme =
      readings::hasUpperCase(pieces.scheme) ? lowered(pieces.scheme, schemeBuffer) : pieces.scheme;
  const auto found = targets.find(adjustProtocol(scheme));
  return found != targets.end() ? found->second.answer : fallback.answer;
}

}  // namespace foundation::httpproxy::desktop
