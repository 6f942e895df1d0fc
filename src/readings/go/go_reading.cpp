#include "readings/go/go_reading.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsing/password_mask.h"
#include "readings/address.h"
#include "readings/address_index.h"
#include "readings/case_fold.h"
#include "readings/go/go_selector.h"
#include "readings/go/go_url.h"

namespace foundation::httpproxy::readings {

namespace go_detail {

SchemeProxy readProxy(const std::string& value, bool anyScheme, GoUnicode unicode) {
  SchemeProxy proxy;
  const std::optional<GoURL> url = parseGoProxy(value, anyScheme);
  if (!url) return proxy;
  proxy.kind = SchemeProxy::Kind::Unexpressible;
  // Go reads "http://user:Secret@Passwd#1@proxy:3128" as the host "Passwd" and sends it the
  // credentials; a host read from inside the password is refused instead. Go's host starts after
  // the authority's last '@' ("http://u:p@ss@proxy" is the host "proxy").
  proxy.reason = Reason::FromPassword;
  if (url->hostStart != std::string_view::npos && startsInsidePassword(value, url->hostStart)) {
    return proxy;
  }
  proxy.reason = Reason::NothingProposed;
  // http only: https speaks TLS to the proxy and socks5 is no HTTP proxy. An empty host is
  // dialled as the local machine (":3128"), which a Proxy cannot name.
  if (url->scheme != "http") return proxy;
  if (url->hostname.empty()) {
    proxy.rule = kEmptyProxyHost;
    return proxy;
  }
  unsigned port = 80;  // net/http's port for an http proxy
  if (!url->port.empty()) {
    // Leading zeros and all, as the dialer reads the port.
    port = 0;
    for (const char c : url->port) {
      if (port <= 65535) port = port * 10 + static_cast<unsigned>(c - '0');
    }
  }
  if (port > 65535) return proxy;
  // The host net/http dials (canonicalAddr() in Go 1.19 and 1.24's net/http/transport.go): a name
  // outside ASCII as idnaASCII() writes it where it can, and in brackets only where it is an
  // IPv6 address ("[v1.x]" is the name "v1.x", "10.0.0.1:443:3128" the name "10.0.0.1:443").
  std::string host = url->hostname;
  if (hasNonAscii(host)) {
    if (std::optional<std::string> ascii = goIdnaToAscii(host, unicode)) host = std::move(*ascii);
  }
  if (host.find(':') != std::string::npos && parseIp(host)) host = "[" + host + "]";
  const auto shortPort = static_cast<unsigned short>(port);
  // net/http sends credentials whenever the URL has a user, with an empty password if need be.
  if (url->hasUser) {
    proxy.answer.append(
        Proxy(std::move(host), shortPort, PasswordCredentials(url->username, url->password)));
  } else {
    proxy.answer.append(Proxy(std::move(host), shortPort));
  }
  proxy.kind = SchemeProxy::Kind::Proxy;
  proxy.reason = Reason::Proxied;
  return proxy;
}

bool splitHostPort(std::string_view text, std::string_view& host, std::string_view& port) {
  // Most entries hold no ':', which memchr() tells fastest.
  if (text.find(':') == std::string_view::npos) return false;
  const std::size_t colon = text.rfind(':');
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 != colon) return false;
    host = text.substr(1, close - 1);
  } else {
    host = text.substr(0, colon);
    if (host.find(':') != std::string_view::npos) return false;
  }
  if (host.find('[') != std::string_view::npos || host.find(']') != std::string_view::npos) {
    return false;
  }
  port = text.substr(colon + 1);
  return text.substr(colon + 1).find('[') == std::string_view::npos &&
         text.substr(colon + 1).find(']') == std::string_view::npos;
}

// Flattened, as ReadingSelector says.
[[gnu::flatten]] ProxyList GoProxySelector::select(const std::string& url) const {
  return route<false>(url, nullptr);
}

}  // namespace go_detail

using go_detail::forEachGoEntry;
using go_detail::GoEntry;
using go_detail::GoProxySelector;

std::shared_ptr<ReadingSelector> goProxySelector(const VariableSource* source,
                                                 ToolVersion version) {
  return std::make_shared<GoProxySelector>(source, version);
}

std::optional<std::string> writtenGoEntry(std::string_view list, ToolVersion version,
                                          std::string_view held) {
  std::optional<std::string> written;
  forEachGoEntry(list, goHexGroups(version), goUnicode(version), [&](const GoEntry& entry) {
    if (written) return;
    std::vector<std::string> texts;
    switch (entry.kind) {
      case GoEntry::Kind::Everything:
        return;
      case GoEntry::Kind::Range:
        texts.push_back(heldRangeText(entry.range));
        break;
      case GoEntry::Kind::Address:
        texts.push_back(heldAddressText(entry.address, entry.port));
        break;
      case GoEntry::Kind::Domain: {
        const std::string port = entry.port.empty() ? "" : ":" + std::string(entry.port);
        texts.push_back("." + foldedCopy(entry.domain) + port);
        if (entry.matchesName) texts.push_back(foldedCopy(entry.domain) + port);
      }
    }
    if (std::find(texts.begin(), texts.end(), held) != texts.end()) {
      written = std::string(entry.written);
    }
  });
  return written;
}

}  // namespace foundation::httpproxy::readings
