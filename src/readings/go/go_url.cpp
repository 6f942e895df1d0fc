/*
 * Reads a proxy value as a URL, keeping only the scheme, user information, host and port. Parsing
 * narrows string views step by step: the fragment, scheme and query are cut off, then the
 * authority is split into user information and host, and the host into name and port. The helpers
 * fill a GoURL passed by reference and return false on a refusal, after which the callers drop the
 * partly filled object. A proxy value may be parsed twice, the second time with a scheme put in
 * front.
 */
#include "readings/go/go_url.h"

#include <algorithm>
#include <utility>

#include "parsing/ascii.h"

namespace foundation::httpproxy::readings {

namespace {

// Host is the strictest mode and Zone allows more escapes. UserPassword leaves raw bytes unchecked
// here, since validUserinfo() has looked at them before.
enum class Escaping { Host, Zone, UserPassword };

// shouldEscape(c, encodeHost): the ASCII bytes a host may hold as they are.
constexpr ascii::ByteSet kHostBytes("-_.~!$&'()*+,;=:[]<>\"");
// validUserinfo: the bytes that user information may hold.
constexpr ascii::ByteSet kUserinfoBytes("-._:~!$&'()*+,;=%@");

// unescape(s, mode): percent escapes decoded; false for a bad escape or a byte the mode refuses.
bool unescape(std::string_view text, Escaping mode, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Two more characters must follow the '%', so "%4" at the end fails while "%41" is long
      // enough.
      if (i + 2 >= text.size()) return false;
      const int high = ascii::hexValue(text[i + 1]);
      const int low = ascii::hexValue(text[i + 2]);
      if (high < 0 || low < 0) return false;
      // In a host only non-ASCII bytes may be escaped, and "%25"; in a zone anything.
      if (mode == Escaping::Host && high < 8 && text.substr(i, 3) != "%25") return false;
      out += static_cast<char>(high * 16 + low);
      i += 2;
      continue;
    }
    if ((mode == Escaping::Host || mode == Escaping::Zone) &&
        static_cast<unsigned char>(c) < 0x80 && !kHostBytes.contains(c)) {
      return false;
    }
    out += c;
  }
  return true;
}

// '%' passes here because unescape() judges the escapes later, and '@' because the authority is
// split at its last one, which can leave others in this part.
bool validUserinfo(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return kUserinfoBytes.contains(c); });
}

// A lone ':' is valid and later gives an empty port. The digits are not held to a range.
bool validOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port.front() != ':') return false;
  for (const char c : port.substr(1)) {
    if (!ascii::isDigit(c)) return false;
  }
  return true;
}

// parseHost: the host and port of an authority.
bool parseHost(std::string_view host, GoURL& url) {
  std::string_view hostPart = host;
  std::string_view colonPort;
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.rfind(']');
    if (close == std::string_view::npos) return false;
    colonPort = host.substr(close + 1);
    if (!validOptionalPort(colonPort)) return false;
    hostPart = host.substr(0, close + 1);
    std::string decoded;
    // The zone of "[fe80::1%25en0]" starts at "%25". The parts "[fe80::1", "%25en0" and "]" are
    // decoded under their own modes and joined to "[fe80::1%en0]".
    const std::size_t zone = hostPart.find("%25");
    if (zone != std::string_view::npos) {
      std::string zonePart;
      std::string rest;
      if (!unescape(hostPart.substr(0, zone), Escaping::Host, decoded) ||
          !unescape(hostPart.substr(zone, close - zone), Escaping::Zone, zonePart) ||
          !unescape(hostPart.substr(close), Escaping::Host, rest)) {
        return false;
      }
      decoded += zonePart + rest;
    } else if (!unescape(hostPart, Escaping::Host, decoded)) {
      return false;
    }
    url.bracketed = true;
    // The first and last characters are the brackets, which decoding leaves in place.
    url.hostname = decoded.substr(1, decoded.size() - 2);
  } else {
    // The last ':' starts the port, so "a:b:80" gives the host "a:b" and the port "80".
    const std::size_t colon = host.rfind(':');
    if (colon != std::string_view::npos) {
      colonPort = host.substr(colon);
      if (!validOptionalPort(colonPort)) return false;
      hostPart = host.substr(0, colon);
    }
    if (!unescape(hostPart, Escaping::Host, url.hostname)) return false;
  }
  url.port = colonPort.empty() ? std::string() : std::string(colonPort.substr(1));
  // Judged on the raw text, port included, so ":80" counts as a host although hostname is empty.
  url.hasHost = !host.empty();
  return true;
}

bool parseAuthority(std::string_view authority, GoURL& url) {
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return parseHost(authority, url);
  if (!parseHost(authority.substr(at + 1), url)) return false;
  const std::string_view userinfo = authority.substr(0, at);
  if (!validUserinfo(userinfo)) return false;
  url.hasUser = true;
  // The first ':' ends the user name, so "u:p:q" has the password "p:q".
  const std::size_t colon = userinfo.find(':');
  if (colon == std::string_view::npos)
    return unescape(userinfo, Escaping::UserPassword, url.username);
  return unescape(userinfo.substr(0, colon), Escaping::UserPassword, url.username) &&
         unescape(userinfo.substr(colon + 1), Escaping::UserPassword, url.password);
}

// unescape() of a path or fragment: every '%' starts an escape of two hex digits.
bool validEscapes(std::string_view text) noexcept {
  for (std::size_t i = text.find('%'); i != std::string_view::npos; i = text.find('%', i + 1)) {
    if (i + 2 >= text.size() || ascii::hexValue(text[i + 1]) < 0 ||
        ascii::hexValue(text[i + 2]) < 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<GoURL> parseGoURL(std::string_view text) {
  // setFragment() and setPath() decode what they keep, and fail on a bad escape; parse() refuses
  // a control byte before the '#' only.
  const std::size_t hash = text.find('#');
  if (hash != std::string_view::npos && !validEscapes(text.substr(hash + 1))) return std::nullopt;
  text = text.substr(0, hash);
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
  }
  GoURL url;
  // getScheme
  std::string_view rest = text;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (ascii::isLetter(c)) continue;
    if (ascii::isDigit(c) || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return std::nullopt;  // missing protocol scheme
      for (const char s : text.substr(0, i)) url.scheme += ascii::toLower(s);
      rest = text.substr(i + 1);
    }
    break;
  }
  rest = rest.substr(0, rest.find('?'));
  if (rest.empty() || rest.front() != '/') {
    if (!url.scheme.empty()) return url;  // opaque: no host, nothing decoded
    const std::string_view segment = rest.substr(0, rest.find('/'));
    if (segment.find(':') != std::string_view::npos) return std::nullopt;
    if (!validEscapes(rest)) return std::nullopt;
    return url;
  }
  // Three slashes after no scheme are a plain path; after a scheme they give an empty authority.
  if (rest.size() >= 2 && rest[1] == '/' && (!url.scheme.empty() || rest.substr(0, 3) != "///")) {
    const std::string_view afterSlashes = rest.substr(2);
    const std::size_t pathStart = afterSlashes.find('/');
    const std::string_view authority = afterSlashes.substr(0, pathStart);
    if (!parseAuthority(authority, url)) return std::nullopt;
    const std::size_t at = authority.rfind('@');
    url.hostStart = static_cast<std::size_t>(authority.data() - text.data()) +
                    (at == std::string_view::npos ? 0 : at + 1);
    rest =
        pathStart == std::string_view::npos ? std::string_view() : afterSlashes.substr(pathStart);
  }
  if (!validEscapes(rest)) return std::nullopt;
  return url;
}

std::optional<std::string> goHostname(std::string_view host) {
  GoURL url;
  // A host that brings its own port is refused, though a bare trailing ':' is not.
  if (!parseHost(host, url) || !url.port.empty()) return std::nullopt;
  return std::move(url.hostname);
}

std::optional<GoURL> parseGoProxy(std::string_view value, bool anyScheme) {
  if (value.empty()) return std::nullopt;
  std::optional<GoURL> first = parseGoURL(value);
  const bool retry = !first || (anyScheme ? first->scheme.empty() || !first->hasHost
                                          : first->scheme != "http" && first->scheme != "https" &&
                                                first->scheme != "socks5");
  if (retry) {
    constexpr std::string_view kPrefix = "http://";
    if (std::optional<GoURL> second = parseGoURL(std::string(kPrefix) + std::string(value))) {
      // Takes the seven characters of the prefix off again to give a position in value. Without
      // the npos test, a missing position would turn into a huge but ordinary-looking one.
      if (second->hostStart != std::string_view::npos) second->hostStart -= kPrefix.size();
      return second;
    }
  }
  // Reached when no retry was called for or the retry failed too; the first result then stands,
  // even if it is nullopt.
  return first;
}

}  // namespace foundation::httpproxy::readings
