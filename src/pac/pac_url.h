// What a PAC script is shown of a request URL, as browsers show it: no user information and no
// fragment; for https and wss the origin alone, "scheme://host[:port]/", as Chromium has passed
// it since version 52, so that no path, query or token reaches the script. `host` is the URL's
// host, an IPv6 literal without its brackets.
#ifndef HTTPPROXY_SRC_PAC_PAC_URL_H
#define HTTPPROXY_SRC_PAC_PAC_URL_H

#include <string>
#include <string_view>

namespace foundation::httpproxy::pac {

struct ScriptView {
  std::string url;
  std::string host;
};

// With `hideEveryPath`, every URL is shown as its origin alone, as https is.
ScriptView scriptView(std::string_view url, bool hideEveryPath = false);

}  // namespace foundation::httpproxy::pac

#endif  // HTTPPROXY_SRC_PAC_PAC_URL_H
