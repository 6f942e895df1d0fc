#include "readings/curl/curl_reading.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/proxy_list_access.h"
#include "parsing/ascii.h"
#include "parsing/password_mask.h"
#include "parsing/url_split.h"
#include "patterns/bypass_index.h"
#include "patterns/byte_words.h"
#include "patterns/pattern_list.h"
#include "readings/address.h"
#include "readings/address_index.h"
#include "readings/case_fold.h"
#include "readings/curl/curl_url.h"
#include "readings/descriptor.h"
#include "readings/dotted_name.h"
#include "readings/reading_decision.h"
#include "readings/variables.h"

namespace foundation::httpproxy::readings {

namespace {

// The schemes that libcurl 7.88 as Debian builds it takes through an HTTP proxy, and the two that
// 8.4 adds (curlWebSockets()). Of the others it speaks, file and tftp never use one and smb
// refuses to; for those and for schemes it does not speak at all, this reading proposes nothing.
constexpr std::array<std::string_view, 22> kSchemes = {
    "http",  "https", "ftp",   "ftps",   "dict", "gopher", "gophers", "imap",
    "imaps", "ldap",  "ldaps", "mqtt",   "pop3", "pop3s",  "rtsp",    "scp",
    "sftp",  "smtp",  "smtps", "telnet", "ws",   "wss"};
static_assert(kSchemes[0] == "http" && kSchemes[1] == "https" && kSchemes[20] == "ws");
constexpr std::size_t kSchemesBeforeWebSockets = 20;

using Reason = ReadingDecision::Reason;

// What one scheme's variable gives once no_proxy has let the request through, and why.
struct SchemeAnswer {
  ProxyList answer;
  Reason reason = Reason::Unset;
  std::string_view rule;  // for NothingProposed
  std::string variable;   // as ReadingDecision::variable
};

constexpr std::string_view kUnusableProxy =
    "libcurl would speak TLS or SOCKS to this proxy, or refuses its value";
constexpr std::string_view kNoProxyScheme = "libcurl takes no URL of this scheme through a proxy";
constexpr std::string_view kRefusedURL = "libcurl refuses the URL";
constexpr std::string_view kRefusedHost = "libcurl refuses the URL's host";

// Only the proxy: libcurl never falls back to a direct connection when the proxy cannot be
// reached. A host read from inside the password (libcurl's parser, like the library's, ends the
// user part at the first '@') is refused, so that the rest of the credentials never goes to a
// name spelled by the password.
SchemeAnswer answerFor(const std::string& value, bool refusesPercent) {
  SchemeAnswer scheme;
  if (value.empty()) {
    scheme.answer = ProxyList{Proxy::NO_PROXY};
    return scheme;
  }
  if (hostReadFromPassword(value)) {
    scheme.reason = Reason::FromPassword;
    return scheme;
  }
  scheme.reason = Reason::NothingProposed;
  scheme.rule = kUnusableProxy;
  const std::optional<CurlProxyValue> proxy = parseCurlProxy(value);
  // https and the socks schemes are proxies this library cannot speak to; libcurl refuses any
  // other scheme, and a user name or password holding a NUL byte it drops with the proxy,
  // connecting directly, which this reading never proposes in place of a proxy.
  if (!proxy || proxy->scheme != "http" || proxy->user.find('\0') != std::string::npos ||
      proxy->password.find('\0') != std::string::npos) {
    return scheme;
  }
  // libcurl 8.0's host rule holds for a proxy's host too: a '%' once decoded is refused
  // ("Unsupported proxy syntax").
  if (refusesPercent && proxy->host.kind == CurlHost::Kind::Name &&
      proxy->host.text.find('%') != std::string::npos) {
    return scheme;
  }
  // libcurl's port for a proxy whatever its scheme, CURL_DEFAULT_PROXY_PORT.
  const auto port = static_cast<unsigned short>(proxy->port < 0 ? 1080 : proxy->port);
  if (proxy->hasUserInfo) {
    scheme.answer.append(
        Proxy(proxy->host.text, port, PasswordCredentials(proxy->user, proxy->password)));
  } else {
    scheme.answer.append(Proxy(proxy->host.text, port));
  }
  scheme.reason = Reason::Proxied;
  scheme.rule = {};
  return scheme;
}

// atoi() of the bits after an address's '/': leading white space, a sign, digits; a value past
// the range of long saturates, and the int it becomes keeps its low 32 bits.
int curlBits(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<long>::max());
  unsigned long long value = 0;
  bool saturated = false;
  for (; i < text.size() && ascii::isDigit(text[i]); ++i) {
    if (!saturated) value = value * 10 + static_cast<unsigned>(text[i] - '0');
    if (value > kMax + (negative ? 1 : 0)) saturated = true;
  }
  long long number;
  if (saturated) {
    number = negative ? std::numeric_limits<long>::min() : std::numeric_limits<long>::max();
  } else {
    number = negative ? -static_cast<long long>(value) : static_cast<long long>(value);
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
}

// no_proxy's tokens: between commas, blanks and tabs, or, since 8.9, between commas only, where a
// blank followed by anything but a comma ends the list.
template <typename Visit>
void forEachCurlToken(std::string_view value, bool commaSeparated, Visit&& visit) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t start = 0;
  while (start < value.size()) {
    while (start < value.size() && blank(value[start])) ++start;
    // The token ends at the first comma or blank, each found by memchr().
    const std::string_view piece = value.substr(start, value.find(',', start) - start);
    const std::size_t end = start + std::min({piece.find(' '), piece.find('\t'), piece.size()});
    const std::string_view token = value.substr(start, end - start);
    start = end;
    while (start < value.size() && blank(value[start])) ++start;
    if (start < value.size() && value[start] != ',' && commaSeparated) start = value.size();
    while (start < value.size() && value[start] == ',') ++start;
    if (!token.empty()) visit(token);
  }
}

// The name a token is compared as: one leading and one trailing '.' dropped, then the name
// itself or a domain that ends in it after a '.'. Empty for "." and "..", which leave nothing to
// compare and then match every name that ends in '.' once its own trailing dot is dropped
// (libcurl's tail match of an empty token). nullopt for a token holding a '*', a byte to compare
// for libcurl, which no host libcurl accepts holds: such a token ("*.example.com") matches
// nothing.
std::optional<std::string_view> curlNameOf(std::string_view token) {
  std::string_view name = token;
  if (name.back() == '.') name.remove_suffix(1);
  if (!name.empty() && name.front() == '.') name.remove_prefix(1);
  if (name.find('*') != std::string_view::npos) return std::nullopt;
  return name;
}

// The range a token names for hosts written as IPv4 addresses: "address/bits", or the address
// itself.
std::optional<IpRange> curlRangeOf(std::string_view token) {
  // Dotted decimal starts with a digit; most tokens are names, which need no more.
  if (!ascii::isDigit(token.front())) return std::nullopt;
  const std::size_t slash = token.find('/');
  const std::string_view text = token.substr(0, slash);
  if (text.find(':') != std::string_view::npos) return std::nullopt;
  const std::optional<IpAddress> address = parseIp(text);
  if (!address || !address->isV4()) return std::nullopt;
  int bits = 32;
  if (slash != std::string_view::npos) {
    bits = curlBits(token.substr(slash + 1));
    if (bits == 0) bits = 32;
    if (bits < 0 || bits > 32) return std::nullopt;
  }
  return IpRange{*address, bits, true};
}

// What each byte of a request's host tells: refused by libcurl in a host name, an upper-case
// letter, or a byte that no numeric IPv4 form holds (those use digits, hex digits, 'x' and '.').
struct HostBytes {
  static constexpr unsigned char kRefused = 1;
  static constexpr unsigned char kUpper = 2;
  static constexpr unsigned char kNotNumeric = 4;
  unsigned char kind[256] = {};
  constexpr unsigned kindOf(char c) const noexcept { return kind[static_cast<unsigned char>(c)]; }
  constexpr HostBytes() {
    for (unsigned c = 0; c < 256; ++c) {
      const char byte = static_cast<char>(c);
      unsigned char bits = 0;
      if (!isCurlHostByte(byte)) bits |= kRefused;
      if (ascii::isUpper(byte)) bits |= kUpper;
      if (!(ascii::isHexDigit(byte) || byte == 'x' || byte == 'X' || byte == '.')) {
        bits |= kNotNumeric;
      }
      kind[c] = bits;
    }
  }
};
constexpr HostBytes kHostBytes;
static_assert(kHostBytes.kindOf('a') == 0 && kHostBytes.kindOf('X') == HostBytes::kUpper);
static_assert(kHostBytes.kindOf('G') == (HostBytes::kUpper | HostBytes::kNotNumeric));
static_assert((kHostBytes.kindOf('%') & HostBytes::kRefused) != 0);

class CurlProxySelector final : public ReadingSelector {
 public:
  CurlProxySelector(const VariableSource* source, ToolVersion version)
      : schemes(curlWebSockets(version) ? kSchemes.size() : kSchemesBeforeWebSockets),
        commaSeparated(curlCommaSeparatedList(version)),
        refusesPercent(curlRefusesPercentInHosts(version)) {
    std::string held;
    readNoProxy(firstNonEmptyVariableInPlace({"no_proxy", "NO_PROXY"}, source, held, &bypassName));
    for (std::size_t i = 0; i < schemes; ++i) {
      std::string variable;
      answers[i] =
          answerFor(firstNonEmptyVariable(curlDescriptor().proxyVariables(kSchemes[i], version),
                                          source, &variable),
                    refusesPercent);
      answers[i].variable = std::move(variable);
    }
  }

  ProxyList select(const std::string& url) const override { return route<false>(url, nullptr); }

  ReadingDecision decide(const std::string& url) const override {
    ReadingDecision decision;
    decision.answer = route<true>(url, &decision);
    return decision;
  }

 private:
  // The way of every URL, for select() without a decision to fill and for decide() with one.
  template <bool kRecord>
  [[gnu::always_inline]] ProxyList route(const std::string& url, ReadingDecision* decision) const {
    // libcurl's parser refuses a URL holding a control byte or a blank anywhere (lib/urlapi.c
    // junkscan() in 7.88 and 8.14), before it picks a proxy or goes direct.
    if (__builtin_expect(!withoutJunk(url), 0)) return nothingProposed(decision, kRefusedURL);
    // (A lambda takes the GNU spelling of the attribute.)
    const auto answer =
        [ this, &url, decision ](const URLView& parts) __attribute__((always_inline)) {
      // libcurl reads URLs without "scheme://" and host otherwise, and a scheme that is not
      // one as a host: see fromOtherURL().
      if (__builtin_expect(parts.scheme.empty() || parts.host.empty() ||
                               (!parts.webScheme && !isCurlScheme(parts.scheme)),
                           0)) {
        return fromOtherURL<kRecord>(url, decision);
      }
      if (parts.portStatus != URLView::Port::None && refusedPort(url, parts)) {
        return nothingProposed(decision, kRefusedURL);
      }
      if (__builtin_expect(parts.host.front() == '[', 0) && !endsAfterBrackets(url, parts)) {
        return nothingProposed(decision, kRefusedURL);
      }
      // A user name or password that decodes to a NUL byte is refused with the URL.
      if (__builtin_expect(parts.hasUserInfo, 0) &&
          parts.userInfo.find("%00") != std::string_view::npos) {
        return nothingProposed(decision, kRefusedURL);
      }
      return answerForURL<kRecord>(parts, decision);
    };
    return splitURL<false>(url, answer);
  }

  // A URL that the split reads without a scheme or a host, as libcurl's parser reads it
  // (lib/urlapi.c parseurl(), with the CURLU_GUESS_SCHEME that libcurl sets for CURLOPT_URL):
  // one to three '/' after "scheme:", or no scheme at all, which it guesses from the host's first
  // label ("ftp.", "dict.", "ldap.", "imap.", "smtp.", "pop3.", in any case), http otherwise.
  template <bool kRecord>
  [[gnu::noinline]] ProxyList fromOtherURL(std::string_view url, ReadingDecision* decision) const {
    std::size_t length = 0;
    if (!url.empty() && ascii::isLetter(url.front())) {
      while (length < url.size() && ascii::isSchemeCharacter(url[length])) ++length;
    }
    std::string rewritten;
    bool guessed = false;
    if (length > 0 && length + 1 < url.size() && url[length] == ':' && url[length + 1] == '/') {
      std::size_t slashes = 0;
      while (length + 1 + slashes < url.size() && url[length + 1 + slashes] == '/') ++slashes;
      if (slashes > 3) return nothingProposed(decision, kRefusedURL);
      rewritten = std::string(url.substr(0, length)) + "://" +
                  std::string(url.substr(length + 1 + slashes));
    } else {
      rewritten = "http://" + std::string(url);
      guessed = true;
      const auto guessedScheme = [](const URLView& parts) { return guessedCurlScheme(parts.host); };
      const std::string_view scheme = splitURL<false>(rewritten, guessedScheme);
      if (scheme != "http") rewritten = std::string(scheme) + "://" + std::string(url);
    }
    const auto answer = [this, &rewritten, guessed, decision](const URLView& parts) {
      if (parts.scheme.empty() || parts.host.empty()) return nothingProposed(decision, kRefusedURL);
      if (parts.portStatus != URLView::Port::None && refusedPort(rewritten, parts)) {
        return nothingProposed(decision, kRefusedURL);
      }
      if (parts.host.front() == '[' && !endsAfterBrackets(rewritten, parts)) {
        return nothingProposed(decision, kRefusedURL);
      }
      // A URL whose scheme libcurl guesses takes no empty port ("example.com:/x").
      const auto hostEnd =
          static_cast<std::size_t>(parts.host.data() + parts.host.size() - rewritten.data());
      if (guessed && hostEnd < rewritten.size() && rewritten[hostEnd] == ':' &&
          (hostEnd + 1 == rewritten.size() || !ascii::isDigit(rewritten[hostEnd + 1]))) {
        return nothingProposed(decision, kRefusedURL);
      }
      return answerForURL<kRecord>(parts, decision);
    };
    return splitURL<false>(rewritten, answer);
  }

  // A scheme as libcurl reads one (lib/urlapi.c Curl_is_absolute_url()): a letter, then letters,
  // digits, '+', '-' and '.'.
  static bool isCurlScheme(std::string_view scheme) noexcept {
    return ascii::isLetter(scheme.front()) &&
           std::all_of(scheme.begin(), scheme.end(), ascii::isSchemeCharacter);
  }

  // Whether a bracketed host ends the authority or comes before its port, as libcurl requires.
  static bool endsAfterBrackets(std::string_view url, const URLView& parts) noexcept {
    const auto end = static_cast<std::size_t>(parts.host.data() + parts.host.size() - url.data());
    return parts.host.back() == ']' &&
           (end == url.size() || std::string_view(":/?#").find(url[end]) != std::string_view::npos);
  }

  static bool withoutJunk(std::string_view url) noexcept {
    unsigned junk = 0;
    for (const char c : url) {
      const auto byte = static_cast<unsigned char>(c);
      junk |= static_cast<unsigned>(byte <= 0x20 || byte == 0x7f);
    }
    return junk == 0;
  }

  // libcurl's port: decimal digits up to 65535 (none: the scheme's), then the authority's end;
  // "65536" and "80:80" are refused.
  [[gnu::noinline]] static bool refusedPort(std::string_view url, const URLView& parts) noexcept {
    std::size_t at = static_cast<std::size_t>(parts.host.data() + parts.host.size() - url.data());
    if (at >= url.size() || url[at] != ':') return false;
    unsigned long value = 0;
    for (++at; at < url.size() && ascii::isDigit(url[at]); ++at) {
      value = value * 10 + static_cast<unsigned>(url[at] - '0');
      if (value > 65535) return true;
    }
    return at < url.size() && url[at] != '/' && url[at] != '?' && url[at] != '#';
  }

  // Inline, as is all that it calls on the way of a name: a call per step would cost more than
  // most steps.
  template <bool kRecord>
  [[gnu::always_inline]] ProxyList answerForURL(const URLView& parts,
                                                ReadingDecision* decision) const {
    std::size_t scheme = 0;
    if (parts.webScheme) {
      scheme = parts.secureWeb() ? 1 : 0;  // "http" and "https" are the first two
    } else {
      while (scheme < schemes && !equalsFolded(parts.scheme, kSchemes[scheme])) ++scheme;
    }
    if (scheme == schemes) return nothingProposed(decision, kNoProxyScheme);
    if (kRecord) decision->variable = answers[scheme].variable;
    const std::optional<bool> bypassed = bypasses<kRecord>(parts.host, decision);
    if (!bypassed) return nothingProposed(decision, kRefusedHost);
    if (*bypassed) {
      if (kRecord) {
        decision->reason = Reason::Bypassed;
        decision->bypassVariable = bypassName;
      }
      return ProxyListAccess::directConnection();
    }
    if (kRecord) {
      decision->reason = answers[scheme].reason;
      decision->rule = answers[scheme].rule;
    }
    return answers[scheme].answer;
  }

  // no_proxy: "*" alone for every host; otherwise tokens (forEachCurlToken()).
  void readNoProxy(std::string_view value) {
    if (value == "*") {
      everything = true;
      return;
    }
    // Each name token after a '.', written once into the list: looked up with a '.' in front,
    // it matches the name itself and every name under it (DottedName).
    const std::size_t tokens = byte_words::countByte(value, ',') + 1;
    PatternList patterns;
    patterns.reserve(value.size() + tokens, tokens);
    std::vector<IpRange> ranges;
    forEachCurlToken(value, commaSeparated, [&](std::string_view token) {
      if (const std::optional<IpRange> range = curlRangeOf(token)) ranges.push_back(*range);
      const std::optional<std::string_view> name = curlNameOf(token);
      if (!name) return;
      if (name->empty()) {
        patterns.push_back(".");
      } else {
        patterns.pushLowerCase(".", *name);
      }
    });
    patterns.shrink_to_fit();
    names = BypassIndex(std::move(patterns));
    addresses = AddressIndex(ranges);
  }

  // Whether no_proxy sends `host` direct; nullopt for a host that libcurl refuses. With a
  // decision, the host as compared and the entry that matched are written into it.
  template <bool kRecord>
  [[gnu::always_inline]] std::optional<bool> bypasses(std::string_view host,
                                                      ReadingDecision* decision) const {
    if (everything) {
      // "*" covers every host that libcurl takes: the host is read all the same.
      if (!namedBypass<kRecord>(host, decision)) return std::nullopt;
      if (kRecord) {
        decision->host = host;
        decision->entry.reset();
      }
      return true;
    }
    return namedBypass<kRecord>(host, decision);
  }

  template <bool kRecord>
  [[gnu::always_inline]] std::optional<bool> namedBypass(std::string_view host,
                                                         ReadingDecision* decision) const {
    if (!host.empty() && host.front() == '[') {
      // An IPv6 literal is matched as a name, in libcurl's spelling and without brackets.
      // A zone is dropped: the address alone is the name that no_proxy is compared with.
      std::optional<IpAddress> address = parseCurlIpv6Literal(host);
      if (!address) address = parseCurlZonedIpv6Literal(host);
      if (!address) return std::nullopt;
      // libcurl rewrites the literal only where its own form is shorter (lib/urlapi.c
      // ipv6_parse(): "check if it can be done shorter"); "[::ffff:a01:203]" stays as written.
      const Ipv6Text shortest = formatIpv6Text(*address);
      const std::string_view written = host.substr(1, host.find_first_of("%]") - 1);
      if (shortest.length < written.size()) return matchesName<kRecord>(shortest.view(), decision);
      return matchesName<kRecord>(FoldedText(written).view(), decision);
    }
    if (host.empty()) return std::nullopt;
    // Most hosts are names in lower case, which need none of what follows.
    if (isLowerCaseName(host) && !ascii::isDigit(host.front())) {
      return matchesName<kRecord>(withoutTrailingDot(host), decision);
    }
    return bypassesOther<kRecord>(host, decision);
  }

  template <bool kRecord>
  std::optional<bool> bypassesOther(std::string_view host, ReadingDecision* decision) const {
    // One pass decides what the host can be: refused, a numeric IPv4 form, a name that needs
    // folding.
    // Eight bytes a turn, into independent bits: the loop is most of what a name costs here.
    unsigned seen = 0;
    const char* const bytes = host.data();
    std::size_t i = 0;
    for (; i + 8 <= host.size(); i += 8) {
      seen |= (kHostBytes.kindOf(bytes[i]) | kHostBytes.kindOf(bytes[i + 1]) |
               kHostBytes.kindOf(bytes[i + 2]) | kHostBytes.kindOf(bytes[i + 3])) |
              (kHostBytes.kindOf(bytes[i + 4]) | kHostBytes.kindOf(bytes[i + 5]) |
               kHostBytes.kindOf(bytes[i + 6]) | kHostBytes.kindOf(bytes[i + 7]));
    }
    for (; i < host.size(); ++i) seen |= kHostBytes.kindOf(bytes[i]);
    if ((seen & HostBytes::kRefused) != 0) {
      if (host.find('%') == std::string_view::npos) return std::nullopt;
      // Percent-encoded hosts are rare enough to be decoded into a string of their own.
      std::optional<CurlHost> decoded = parseCurlHost(host);
      if (!decoded) return std::nullopt;
      if (decoded->kind == CurlHost::Kind::Ipv4)
        return matchesIpv4<kRecord>(decoded->ipv4, decision);
      if (decoded->text.find('%') != std::string::npos) {
        if (refusesPercent) return std::nullopt;
        std::string encoded;
        for (const char c : decoded->text) {
          encoded += c;
          if (c == '%') encoded += "25";
        }
        decoded->text = std::move(encoded);
      }
      return matchesName<kRecord>(FoldedText(withoutTrailingDot(decoded->text)).view(), decision);
    }
    // Every numeric form starts with a digit; names seldom do.
    if (ascii::isDigit(host.front()) && (seen & HostBytes::kNotNumeric) == 0) {
      if (const std::optional<std::uint32_t> address = parseCurlIpv4(host)) {
        return matchesIpv4<kRecord>(*address, decision);
      }
    }
    const std::string_view name = withoutTrailingDot(host);
    if ((seen & HostBytes::kUpper) == 0) return matchesName<kRecord>(name, decision);
    const FoldedText folded(name);
    return matchesName<kRecord>(folded.view(), decision);
  }

  static std::string_view withoutTrailingDot(std::string_view name) {
    if (name.size() > 1 && name.back() == '.') name.remove_suffix(1);
    return name;
  }

  template <bool kRecord>
  bool matchesIpv4(std::uint32_t value, ReadingDecision* decision) const {
    IpAddress address;
    address.bytes[10] = address.bytes[11] = 0xff;  // IPv4-mapped, as parseIp holds IPv4
    for (std::size_t i = 0; i < 4; ++i) {
      address.bytes[12 + i] = static_cast<std::uint8_t>(value >> (8 * (3 - i)));
    }
    if (!kRecord) return addresses.matches(address);
    decision->host = formatIpv4(value);
    decision->entry = addresses.find(address);
    return decision->entry.has_value();
  }

  // `name` is folded: a token itself, or a domain under one.
  template <bool kRecord>
  [[gnu::always_inline]] bool matchesName(std::string_view name, ReadingDecision* decision) const {
    if (!kRecord) return names.matches(DottedName(name).view());
    return recordedName(name, *decision);
  }

  [[gnu::noinline]] bool recordedName(std::string_view name, ReadingDecision& decision) const {
    decision.host = name;
    const std::optional<std::string_view> found = names.find(DottedName(name).view());
    // Each token is held after a '.', which a token of dots alone is.
    if (found) decision.entry = *found == "." ? std::string(".") : std::string(found->substr(1));
    return found.has_value();
  }

  std::size_t schemes;     // those of kSchemes that this version takes through a proxy
  std::string bypassName;  // the spelling of no_proxy taken
  bool commaSeparated;
  bool refusesPercent;
  std::array<SchemeAnswer, kSchemes.size()> answers;
  bool everything = false;  // no_proxy is "*"
  BypassIndex names;        // each name token, and the same after a '.' for its subdomains
  AddressIndex addresses;   // the ranges, indexed
};

}  // namespace

std::shared_ptr<ReadingSelector> curlProxySelector(const VariableSource* source,
                                                   ToolVersion version) {
  return std::make_shared<CurlProxySelector>(source, version);
}

std::optional<std::string> writtenCurlEntry(std::string_view list, ToolVersion version,
                                            std::string_view held) {
  std::optional<std::string> written;
  if (list == "*") return written;
  forEachCurlToken(list, curlCommaSeparatedList(version), [&](std::string_view token) {
    if (written) return;
    const std::optional<IpRange> range = curlRangeOf(token);
    const std::optional<std::string_view> name = curlNameOf(token);
    const bool asRange = range && heldRangeText(*range) == held;
    const bool asName = name && (name->empty() ? held == "." : foldedCopy(*name) == held);
    if (asRange || asName) written = std::string(token);
  });
  return written;
}

}  // namespace foundation::httpproxy::readings
