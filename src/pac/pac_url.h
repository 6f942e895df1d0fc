// What a PAC script is shown of a request URL, as browsers show it, built from the URL's parse and
// never cut from its text: "scheme://host[:port]/path?query", without user information and
// fragment; for https and wss (and, with `hideEveryPath`, for every URL) the origin alone,
// "scheme://host[:port]/", as Chromium has passed it since version 52, so that no path, query or
// token reaches the script.
//
// The view is read from the URL as maskUserInfo() writes it (httpproxy/diagnostics.h), so that no
// byte the mask hides can reach the script. Blanks and control bytes at either end are dropped, as
// browsers drop them. The scheme and host are in lower case, a default port is left out, an IPv6
// literal is written as inet_ntop() writes it, and a host that inet_aton() reads as an IPv4
// address ("010.0.0.1", "0x0a.0.0.1", "10.1", "167772161") is written in dotted decimal, the
// address the connection will use.
#ifndef HTTPPROXY_SRC_PAC_PAC_URL_H
#define HTTPPROXY_SRC_PAC_PAC_URL_H

#include <string>
#include <string_view>

namespace foundation::httpproxy::pac {

struct ScriptView {
  std::string url;
  std::string host;  // an IPv6 literal without its brackets
  // Why the script is shown nothing of this URL ("it names no host", ...); empty when it is.
  std::string failure;
};

// With `hideEveryPath`, every URL is shown as its origin alone, as https is.
ScriptView scriptView(std::string_view url, bool hideEveryPath = false);

}  // namespace foundation::httpproxy::pac

#endif  // HTTPPROXY_SRC_PAC_PAC_URL_H
