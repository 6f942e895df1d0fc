#include "pac/pac_url.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>

#include "httpproxy/diagnostics.h"
#include "parsing/ascii.h"

namespace foundation::httpproxy::pac {

namespace {

// What browsers strip from both ends of a URL: the C0 controls and the space.
bool isEdgeByte(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool isScheme(std::string_view scheme) {
  return !scheme.empty() && ascii::isLetter(scheme.front()) &&
         std::all_of(scheme.begin(), scheme.end(), ascii::isSchemeCharacter);
}

int defaultPort(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

ScriptView refused(std::string why) {
  ScriptView view;
  view.failure = std::move(why);
  return view;
}

// `host` in dotted decimal when inet_aton() reads it as an IPv4 address, which it does for
// octal, hexadecimal and shortened forms too; as it is otherwise. Only hosts made of the bytes
// those forms use are asked, since glibc's inet_aton() also takes an address followed by a blank
// and anything after it.
std::string canonicalIPv4(std::string host) {
  const bool addressBytes = !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return ascii::isHexDigit(c) || c == '.' || c == 'x';
  });
  in_addr address{};
  char text[INET_ADDRSTRLEN];
  if (!addressBytes || inet_aton(host.c_str(), &address) == 0 ||
      inet_ntop(AF_INET, &address, text, sizeof text) == nullptr) {
    return host;
  }
  return text;
}

}  // namespace

ScriptView scriptView(std::string_view url, bool hideEveryPath) {
  while (!url.empty() && isEdgeByte(url.front())) url.remove_prefix(1);
  while (!url.empty() && isEdgeByte(url.back())) url.remove_suffix(1);
  // Everything below reads the masked text: what the mask hides is not there to leak.
  const std::string masked = maskUserInfo(url);
  const std::string_view text = masked;
  const std::size_t separator = text.find("://");
  if (separator == std::string_view::npos || !isScheme(text.substr(0, separator))) {
    return refused("it is no URL of the form scheme://host/");
  }
  const std::string scheme = ascii::lowerCase(text.substr(0, separator));
  const std::size_t authorityStart = separator + 3;
  const std::size_t authorityEnd = std::min(text.find_first_of("/?#", authorityStart), text.size());
  std::string_view authority = text.substr(authorityStart, authorityEnd - authorityStart);
  // User information ends at the authority's last '@', as browsers and the mask read it.
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  std::string_view port;
  bool portColon = false;
  bool bracketed = false;
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return refused("its IPv6 host has no ']'");
    const std::string_view after = host.substr(close + 1);
    if (!after.empty() && after.front() != ':') return refused("text follows its IPv6 host");
    portColon = !after.empty();
    if (portColon) port = after.substr(1);
    host = host.substr(1, close - 1);
    bracketed = true;
  } else {
    const std::size_t colon = host.find(':');
    portColon = colon != std::string_view::npos;
    if (portColon) {
      port = host.substr(colon + 1);
      host = host.substr(0, colon);
    }
  }
  if (host.empty()) return refused("it names no host");
  const std::string_view rest = text.substr(authorityEnd);
  // "http://alice:12/w@host/" may be a password with a raw '/' that ended the authority: its
  // start would then reach the script as the port and the rest as the path.
  if (portColon && rest.find('@') != std::string_view::npos) {
    return refused(
        "a ':' in its authority and a '@' after it may be a password with a raw '/', '?' or '#'");
  }
  long number = -1;
  if (!port.empty()) {
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), ascii::isDigit)) {
      return refused("its port is not a number from 0 to 65535");
    }
    number = std::stol(std::string(port));
    if (number > 65535) return refused("its port is not a number from 0 to 65535");
  }
  ScriptView view;
  if (bracketed) {
    in6_addr address{};
    char shown[INET6_ADDRSTRLEN];
    if (inet_pton(AF_INET6, std::string(host).c_str(), &address) != 1 ||
        inet_ntop(AF_INET6, &address, shown, sizeof shown) == nullptr) {
      return refused("its host in brackets is no IPv6 address");
    }
    view.host = shown;
  } else {
    view.host = canonicalIPv4(ascii::lowerCase(host));
  }
  view.url = scheme + "://" + (bracketed ? "[" + view.host + "]" : view.host);
  if (number >= 0 && number != defaultPort(scheme)) view.url += ":" + std::to_string(number);
  std::string_view path = rest.substr(0, rest.find('#'));
  if (hideEveryPath || scheme == "https" || scheme == "wss") path = {};
  if (path.empty() || path.front() != '/') view.url += '/';
  view.url += path;
  return view;
}

}  // namespace foundation::httpproxy::pac
