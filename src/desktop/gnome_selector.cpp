// GNOME's answers: glib-networking's update_settings() builds a GSimpleProxyResolver, whose
// lookup (gio/gsimpleproxyresolver.c g_simple_proxy_resolver_lookup()) goes direct for an
// ignored host, else answers the scheme's proxy, else the default proxy; GProxyResolver refuses
// a URI that g_uri_is_valid() refuses (gio/gproxyresolver.c).
#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "desktop/gnome.h"
#include "desktop/ignore_index.h"
#include "httpproxy/diagnostics.h"
#include "model/proxy_list_access.h"
#include "readings/case_fold.h"

namespace foundation::httpproxy::desktop {

namespace {

// The cast matters: std::isspace() is undefined for a negative char, which a byte of UTF-8 can be.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// An address as g_inet_address_new_from_string() reads it (inet_pton, IPv4 first).
std::optional<std::pair<bool, std::array<std::uint8_t, 16>>> parseAddress(const std::string& text) {
  // An IPv4 address fills the first four bytes and leaves the rest zero. The flag in the result,
  // true for IPv6, tells how many of them count.
  std::array<std::uint8_t, 16> bytes{};
  if (::inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) return std::make_pair(false, bytes);
  if (::inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1) return std::make_pair(true, bytes);
  return std::nullopt;
}

// strtoul(text, &end, 10) that must reach the end: blanks and a sign first, as strtoul takes
// them; nullopt when no digit is read or something follows the digits.
std::optional<unsigned long> wholeNumber(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && isBlank(text[at])) ++at;
  bool negative = false;
  // Steps over either sign but remembers only a minus.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  const std::size_t digits = at;
  unsigned long value = 0;
  bool overflow = false;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    const unsigned long digit = static_cast<unsigned long>(text[at] - '0');
    // Tests before multiplying whether value * 10 + digit still fits. The loop goes on after an
    // overflow, so that text after the digits is still noticed and refused.
    if (value > (~0ul - digit) / 10) overflow = true;
    value = value * 10 + digit;
  }
  // "", "-" and "80x" all end here: the first two have no digit, and the last does not reach its
  // end.
  if (at == digits || at != text.size()) return std::nullopt;
  // An overflow gives the largest value whatever the sign, as strtoul does.
  if (overflow) return ~0ul;
  // A negative number wraps round in unsigned arithmetic, so "-1" gives the largest unsigned long.
  // maskOf() then refuses it as a length, while parseIgnoreHosts() keeps its low 16 bits, 65535.
  return negative ? 0ul - value : value;
}

// Reads "address" or "address/length". nullopt only means that the text is no mask, and
// parseIgnoreHosts() then tries it as a host name.
std::optional<GnomeIgnoreEntry> maskOf(const std::string& text) {
  GnomeIgnoreEntry entry;
  entry.kind = GnomeIgnoreEntry::Kind::Mask;
  const std::size_t slash = text.find('/');
  const auto address = parseAddress(text.substr(0, slash));
  if (!address) return std::nullopt;
  entry.v6 = address->first;
  entry.bytes = address->second;
  const unsigned bits = entry.v6 ? 128 : 32;
  if (slash == std::string::npos) {
    // A plain address is a mask over all its bits, so it matches itself alone.
    entry.length = bits;
    return entry;
  }
  const std::optional<unsigned long> length = wholeNumber(std::string_view(text).substr(slash + 1));
  if (!length || *length > bits) return std::nullopt;
  entry.length = static_cast<unsigned>(*length);
  // g_inet_address_mask_new() refuses an address with bits set past the prefix.
  for (unsigned bit = entry.length; bit < bits; ++bit) {
    if (entry.bytes[bit / 8] & (0x80 >> (bit % 8))) return std::nullopt;
  }
  return entry;
}

// What g_uri_is_valid() and g_uri_split_network() make of a URI with G_URI_FLAGS_NONE, as
// views into it: select() splits a URL without allocating unless its host holds a %-escape.
struct GlibUri {
  bool valid = false;
  std::string_view error;   // why it is not valid
  std::string_view scheme;  // as written; the resolver compares it in lower case
  // Tells a URI without "//", such as "mailto:a", from one whose host is empty. The ignore list is
  // asked only when this is true.
  bool hasHost = false;
  std::string_view host;  // percent-decoded, without brackets
  std::string decoded;    // the host's bytes, where it held a %-escape
  // Stays -1 both when no port is written and when nothing follows the colon.
  int port = -1;
};

// Gives 0 to 15, or -1 for anything else, which escapesValid() tests for.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether every '%' is followed by two hexadecimal digits, as GLib's decoder requires.
bool escapesValid(std::string_view text) {
  for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1)) {
    // The length is tested first, so nothing is read past the end: in "a%4" the '%' is at 1, and 1
    // + 2 reaches the size 3.
    if (at + 2 >= text.size() || hexValue(text[at + 1]) < 0 || hexValue(text[at + 2]) < 0) {
      return false;
    }
  }
  return true;
}

bool asciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool asciiDigit(char c) { return c >= '0' && c <= '9'; }

// Where the authority ends: its first '/', '?' or '#'. `text` ends where its string does, at the
// NUL after it; strcspn() stops at any NUL inside it too, and is asked again past it.
std::size_t authorityEnd(std::string_view text) {
  // `text` must run to the end of a NUL-terminated string, since strcspn() does not know the
  // view's length. A view cut off earlier would be searched beyond its end.
  std::size_t at = std::strcspn(text.data(), "/?#");
  while (at < text.size()) {
    if (text[at] != '\0') return at;
    // Steps over the inner NUL and searches on behind it. At the last character this starts at the
    // terminating NUL, which is still readable.
    at += 1 + std::strcspn(text.data() + at + 1, "/?#");
  }
  return std::string_view::npos;
}

// Cuts the URI from left to right into scheme, user information, host, port and the rest. The
// first error stops it with `valid` still false, while fields set before may be filled. The views
// point into `whole`, which must outlive `parsed`, and `parsed` must be newly made, as `decoded`
// is appended to.
void splitUri(const std::string& whole, GlibUri& parsed) {
  const std::string_view uri = whole;
  // Blanks and control bytes are taken as they are, as g_uri_is_valid() takes them. Most URLs
  // hold no '%', and then no part of them needs its escapes checked.
  const bool escapes = uri.find('%') != std::string_view::npos;
  const std::size_t colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0 || !asciiAlpha(uri[0])) {
    parsed.error = "it has no scheme";
    return;
  }
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = uri[i];
    if (!asciiAlpha(c) && !asciiDigit(c) && c != '+' && c != '-' && c != '.') {
      parsed.error = "it has no scheme";
      return;
    }
  }
  parsed.scheme = uri.substr(0, colon);
  std::string_view rest = uri.substr(colon + 1);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const std::size_t end = authorityEnd(rest);
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    // The first '@' ends the user information, which is checked but not kept. It has to go before
    // the port is looked for, or the colon in "user:secret@host" would be taken for the port's.
    const std::size_t at = authority.find('@');
    if (at != std::string_view::npos) {
      if (escapes && !escapesValid(authority.substr(0, at))) {
        parsed.error = "its user information holds a bad %-escape";
        return;
      }
      authority.remove_prefix(at + 1);
    }
    std::string_view portText;
    bool hasPort = false;
    if (!authority.empty() && authority.front() == '[') {
      const std::size_t close = authority.find(']');
      if (close == std::string_view::npos) {
        parsed.error = "its IPv6 literal is not closed";
        return;
      }
      const std::string_view literal = authority.substr(1, close - 1);
      // Only the part before a zone is checked as an address: for "fe80::1%25eth0" that is
      // "fe80::1".
      const std::string_view address = literal.substr(0, literal.find("%25"));
      char text[64];
      std::array<std::uint8_t, 16> bytes{};
      // inet_pton() needs a NUL-terminated string, which a view is not, so the address is copied.
      // The test leaves room for the NUL, and no IPv6 address in text form is as long as the
      // buffer.
      if (address.size() >= sizeof text) {
        parsed.error = "its IPv6 literal is not an address";
        return;
      }
      address.copy(text, address.size());
      text[address.size()] = '\0';
      if (::inet_pton(AF_INET6, text, bytes.data()) != 1) {
        parsed.error = "its IPv6 literal is not an address";
        return;
      }
      // The zone stays in the host as written, "%25" included; ignored() cuts it off where it
      // compares addresses.
      parsed.host = literal;
      const std::string_view after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after.front() != ':') {
          parsed.error = "its IPv6 literal is followed by neither a port nor the path";
          return;
        }
        hasPort = true;
        portText = after.substr(1);
      }
    } else {
      // Outside brackets the first colon starts the port, so "::1:3128" has an empty host and the
      // port text ":1:3128", which is refused as not a number.
      const std::size_t portColon = authority.find(':');
      const std::string_view host = authority.substr(0, portColon);
      if (escapes && !escapesValid(host)) {
        parsed.error = "its host holds a bad %-escape";
        return;
      }
      if (!escapes || host.find('%') == std::string_view::npos) {
        parsed.host = host;
      } else {
        for (std::size_t i = 0; i < host.size(); ++i) {
          if (host[i] == '%') {
            // escapesValid() has passed the host, so both digits exist and neither value is -1:
            // "%41" gives 4 * 16 + 1 = 65, an 'A'.
            parsed.decoded += static_cast<char>(hexValue(host[i + 1]) * 16 + hexValue(host[i + 2]));
            i += 2;
          } else {
            parsed.decoded += host[i];
          }
        }
        // The view points into the structure's own string, so a copied or moved GlibUri could
        // leave `host` pointing at the old one. The callers fill a local and use it in place.
        parsed.host = parsed.decoded;
      }
      if (portColon != std::string_view::npos) {
        hasPort = true;
        portText = authority.substr(portColon + 1);
      }
    }
    // A colon with nothing after it is accepted and counts as no port.
    if (hasPort && !portText.empty()) {
      long port = 0;
      for (const char c : portText) {
        if (!asciiDigit(c)) {
          parsed.error = "its port is not a number";
          return;
        }
        port = port * 10 + (c - '0');
        // Tested after every digit, so `port` stays small enough not to overflow however many
        // digits follow.
        if (port > 65535) {
          parsed.error = "its port is out of range";
          return;
        }
      }
      parsed.port = static_cast<int>(port);
    }
    parsed.hasHost = true;
  }
  // Path, query and fragment are checked together. Without "//" this is everything after the
  // scheme's colon.
  if (escapes && !escapesValid(rest)) {
    parsed.error = "it holds a bad %-escape";
    return;
  }
  parsed.valid = true;
}

// g_uri_escape_string(text, NULL, TRUE): all but the unreserved characters and UTF-8.
std::string escaped(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~' || byte >= 0x80) {
      out += c;
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 15];
    }
  }
  return out;
}

}  // namespace

// Gives one entry for each string, in the same order, refused ones included. Masks are tried
// first; what is left is split into a name and an optional port. `written` keeps the original text
// for explanations.
std::vector<GnomeIgnoreEntry> parseIgnoreHosts(const std::vector<std::string>& hosts) {
  std::vector<GnomeIgnoreEntry> entries;
  for (const std::string& written : hosts) {
    std::string host = written;
    while (!host.empty() && isBlank(host.back())) host.pop_back();
    if (std::optional<GnomeIgnoreEntry> mask = maskOf(host)) {
      mask->written = written;
      entries.push_back(std::move(*mask));
      continue;
    }
    GnomeIgnoreEntry entry;
    entry.written = written;
    // Holds 0 when no port is written; nullopt marks an entry whose port cannot be read, which
    // makes it Refused.
    std::optional<unsigned long> port = 0;
    if (!host.empty() && host.front() == '[') {
      const std::size_t bracket = host.find(']');
      // Brackets have to be followed by a colon here, so "[::1]:8080" gives "::1" and 8080, while
      // "[::1]" alone is refused.
      if (bracket == std::string::npos || bracket + 1 >= host.size() || host[bracket + 1] != ':') {
        port.reset();
      } else {
        port = wholeNumber(std::string_view(host).substr(bracket + 2));
        if (bracket + 2 == host.size()) port = 0;  // strtoul of "" reads 0 and stops at the end
        host = host.substr(1, bracket - 1);
      }
    } else {
      const std::size_t colon = host.find(':');
      // Only a single colon is taken as the start of a port. With two or more, the whole text
      // stays the name and the port stays 0.
      if (colon != std::string::npos && host.find(':', colon + 1) == std::string::npos) {
        port = colon + 1 == host.size() ? std::optional<unsigned long>(0)
                                        : wholeNumber(std::string_view(host).substr(colon + 1));
        host.erase(colon);
      }
    }
    if (!port) {
      entry.kind = GnomeIgnoreEntry::Kind::Refused;
      entries.push_back(std::move(entry));
      continue;
    }
    if (!parseAddress(host)) {
      // "*.example.com" and ".example.com" both become "example.com", the same name as the entry
      // without a prefix.
      if (host.rfind("*.", 0) == 0) {
        host.erase(0, 2);
      } else if (!host.empty() && host.front() == '.') {
        host.erase(0, 1);
      }
    }
    entry.name = host;
    // Larger numbers wrap instead of being refused: 65616 is 65536 + 80 and ends as port 80.
    entry.port = static_cast<unsigned>(*port & 0xffff);  // the resolver keeps a gushort
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Works out the proxy for each scheme once, so that a look-up only has to choose among them.
// `ignore` has to be initialised before `index`, which is built from it and whose results are
// positions in it; members are initialised in the order of their declaration.
GnomeSelector::GnomeSelector(const GnomeReading& reading,
                             std::shared_ptr<ProxySelector> pacSelector)
    : version(reading.version),
      mode(reading.mode),
      ignore(parseIgnoreHosts(reading.ignoreHosts)),
      index(std::make_shared<GnomeIgnoreIndex>(ignore)),
      fallback{"direct://", ProxyList{Proxy::NO_PROXY}, "a direct connection"},
      pac(std::move(pacSelector)),
      autoconfigUrl(reading.autoconfigUrl) {
  manual = mode == "manual";
  automatic = mode == "auto";
  // In the other modes `fallback` stays the direct connection set above, and http, https and ftp
  // stay empty.
  if (!manual) return;
  // A proxy the resolver would hand on as "scheme://host:port", or nullopt when it drops it.
  const auto target = [this](const std::string& scheme, const GnomeEndpoint& endpoint,
                             const std::string& userInfo,
                             const ProxyCredentials* credentials) -> std::optional<Target> {
    // nullopt and a Target with an empty answer differ. With nullopt the scheme goes to the
    // default proxy; with an empty answer it keeps its target, and nothing is proposed.
    if (endpoint.host.empty()) return std::nullopt;
    const std::string uri =
        scheme + "://" + userInfo + endpoint.host + ":" + std::to_string(endpoint.port);
    GlibUri parsed;
    splitUri(uri, parsed);
    if (!parsed.valid) return std::nullopt;
    Target made;
    made.text = maskPassword(uri);
    if (scheme != "http") {
      made.why = scheme == "socks" ? "SOCKS cannot be spoken here"
                                   : "a proxy that speaks FTP cannot be spoken here";
      if (scheme == "socks") {
        const std::string rest = made.text.substr(8);
        made.text = "socks5://" + rest + ", socks4a://" + rest + ", socks4://" + rest;
      }
      return made;
    }
    if (std::any_of(endpoint.host.begin(), endpoint.host.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
      made.why =
          "its host holds a blank or a control character, which no look-up of the "
          "desktop's client finds";
      return made;
    }
    if (endpoint.host.find_first_of("@/?#") != std::string::npos) {
      made.why = "its host holds '@', '/', '?' or '#', so the desktop's client would read " +
                 std::string("another host from it");
      return made;
    }
    // GIO's client (gio/gproxyaddressenumerator.c) dials a port 0 as 0 in GLib 2.74, and as the
    // scheme's default, 80, in GLib 2.84, which Debian 13's glib-networking 2.80 runs on.
    const unsigned short port = endpoint.port == 0 && version == GnomeVersion::V2_80
                                    ? 80
                                    : static_cast<unsigned short>(endpoint.port);
    made.answer = credentials ? ProxyList{Proxy(endpoint.host, port, *credentials)}
                              : ProxyList{Proxy(endpoint.host, port)};
    made.why = "the proxy";
    return made;
  };
  const PasswordCredentials credentials(reading.user, reading.password);
  const bool authenticated = reading.useAuthentication;
  // Escaped for the URI only; the credentials object above holds the user name and password as
  // they were read.
  const std::string userInfo =
      authenticated ? escaped(reading.user) + ":" + escaped(reading.password) + "@" : "";
  http = target("http", reading.http, userInfo, authenticated ? &credentials : nullptr);
  // This has to come before the SOCKS line below, because a SOCKS proxy replaces the HTTP proxy as
  // the default.
  if (http && reading.useSameProxy) fallback = *http;
  // The scheme here is the one spoken to the proxy, not the one of the URLs it serves, so HTTPS
  // URLs also go through an "http" target. The credentials belong to the http setting and are not
  // passed along.
  https = target("http", reading.https, "", nullptr);
  // The http proxy, with its credentials, stands in only when no https host is set. If one is set
  // but its URI is not valid, https stays empty and those URLs get the default proxy.
  if (!https && reading.https.host.empty() && http) https = http;
  if (std::optional<Target> socks = target("socks", reading.socks, "", nullptr)) fallback = *socks;
  ftp = target("ftp", reading.ftp, "", nullptr);
}

// Asks the index with the host as text, the port and, where it can be read as one, the address.
// `matched` may be null; otherwise it receives the entry as written, and is left alone when
// nothing matches.
bool GnomeSelector::ignored(std::string_view host, int port,
                            std::optional<std::string>* matched) const {
  // The host as an address: GLib 2.74 reads it with g_inet_address_new_from_string(); 2.84 with
  // g_inet_socket_address_new_from_string(), which takes an IPv4-mapped IPv6 address for IPv4.
  std::optional<HostAddress> address;
  // Without address ranges in the list the address is not needed, so the parsing is skipped.
  if (index->hasRanges()) {
    char text[64];
    // Debian 13's GLib reads an IPv6 host's zone ("%25eth0" in the URL) with getaddrinfo(), which
    // takes it where the interface exists; the address before it is what is compared.
    std::string_view literal = host;
    if (version == GnomeVersion::V2_80 && host.find(':') != std::string_view::npos) {
      literal = host.substr(0, host.find('%'));
    }
    // A name holds a byte that no address does, outside IPv6's hexadecimal digits and ':'.
    const bool mayBeAddress = literal.find(':') != std::string_view::npos ||
                              std::all_of(literal.begin(), literal.end(),
                                          [](char c) { return asciiDigit(c) || c == '.'; });
    // A literal too long for the buffer is no address, and is then compared by name only.
    if (mayBeAddress && literal.size() < sizeof text) {
      literal.copy(text, literal.size());
      text[literal.size()] = '\0';
      HostAddress read;
      if (::inet_pton(AF_INET, text, read.bytes.data()) == 1) {
        address = read;
      } else if (::inet_pton(AF_INET6, text, read.bytes.data()) == 1) {
        read.v6 = true;
        const auto& b = read.bytes;
        const bool mapped =
            std::all_of(b.begin(), b.begin() + 10, [](std::uint8_t x) { return x == 0; }) &&
            b[10] == 0xff && b[11] == 0xff;
        if (mapped && version == GnomeVersion::V2_80) {
          HostAddress v4;
          std::memcpy(v4.bytes.data(), b.data() + 12, 4);
          read = v4;
        }
        address = read;
      }
    }
  }
  const std::optional<std::size_t> found = index->find(host, static_cast<unsigned>(port), address);
  if (found && matched != nullptr) *matched = ignore[*found].written;
  return found.has_value();
}

// Takes the steps in this order: refuse an invalid URI, go direct for an ignored host, ask the PAC
// script, then choose by scheme. select() repeats them without the explanation, so a change to one
// must be made in the other.
GnomeDecision GnomeSelector::decide(const std::string& url, bool explain) const {
  GnomeDecision decision;
  GlibUri parsed;
  splitUri(url, parsed);
  if (!parsed.valid) {
    if (explain) {
      decision.desktopAnswer = "an error: Invalid URI";
      decision.lines.push_back("GIO refuses the URI, since " + std::string(parsed.error) +
                               ", so nothing is proposed");
    }
    return decision;
  }
  if (!index->empty() && parsed.hasHost &&
      ignored(parsed.host, parsed.port > 0 ? parsed.port : 0,
              explain ? &decision.matchedEntry : nullptr)) {
    decision.answer = ProxyList{Proxy::NO_PROXY};
    if (explain) {
      decision.desktopAnswer = "direct://";
      // matchedEntry is set whenever this line is reached, since ignored() returned true and was
      // given its address because `explain` is true.
      decision.lines.push_back("ignore-hosts entry \"" + *decision.matchedEntry + "\" matches " +
                               std::string(parsed.host) + ": direct://");
    }
    return decision;
  }
  if (automatic) {
    // Without a PAC selector the answer stays as it was constructed, and the lines below say why.
    if (pac) decision.answer = pac->select(url);
    if (explain) {
      decision.desktopAnswer = "the PAC script's answer";
      decision.lines.push_back(
          pac ? "mode auto: the PAC script at " + autoconfigUrl + " answers"
          : autoconfigUrl.empty()
              ? "mode auto without autoconfig-url means WPAD, which is never done here: nothing "
                "is proposed"
              : "mode auto: no PAC selector was given for " + autoconfigUrl +
                    ", so nothing is proposed");
    }
    return decision;
  }
  // targetFor() leaves this text alone outside manual mode. Automatic mode has returned above, so
  // what remains is the mode none.
  const char* how = "mode none";
  const Target* chosen = targetFor(parsed.scheme, &how);
  decision.answer = chosen->answer;
  if (explain) {
    decision.desktopAnswer = chosen->text;
    std::string line = std::string(how) + ": " + chosen->text;
    // An empty answer belongs to a target that was chosen but cannot be used, and its `why` gives
    // the reason.
    if (chosen->answer.empty()) line += ", which ends the answer: " + chosen->why;
    decision.lines.push_back(line);
  }
  return decision;
}

// Returns a pointer to one of the selector's own targets, so it is not null and stays valid as
// long as the selector does. A scheme without a proxy of its own, such as "ws", gets the default.
// `how` may be null when no explanation is wanted.
const GnomeSelector::Target* GnomeSelector::targetFor(std::string_view scheme,
                                                      const char** how) const {
  const char* chosen = "the default proxy";
  const Target* target = &fallback;
  if (!manual) {
    return &fallback;
  } else if (http && readings::equalsFoldedLiteral(scheme, "http")) {
    chosen = "the http proxy";
    target = &*http;
  } else if (https && readings::equalsFoldedLiteral(scheme, "https")) {
    // Told apart for the explanation alone.
    chosen = how == nullptr || !http || https->text != http->text ? "the https proxy"
                                                                  : "the http proxy, for https";
    target = &*https;
  } else if (ftp && readings::equalsFoldedLiteral(scheme, "ftp")) {
    chosen = "the ftp proxy";
    target = &*ftp;
  }
  if (how != nullptr) *how = chosen;
  return target;
}

// decide() without its explanation: the same steps, with nothing built but the answer.
ProxyList GnomeSelector::select(const std::string& url) const {
  GlibUri parsed;
  splitUri(url, parsed);
  if (!parsed.valid) return ProxyList();
  if (!index->empty() && parsed.hasHost &&
      ignored(parsed.host, parsed.port > 0 ? parsed.port : 0, nullptr)) {
    return ProxyListAccess::directConnection();
  }
  if (automatic) return pac ? pac->select(url) : ProxyList();
  // targetFor() does not return null, and outside manual mode it gives the direct connection.
  return targetFor(parsed.scheme, nullptr)->answer;
}

}  // namespace foundation::httpproxy::desktop
