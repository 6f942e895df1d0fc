// Proxy values read as Go's net/url.Parse reads them (Go 1.19 src/net/url/url.go: parse(),
// parseAuthority() and parseHost()), as far as the proxy it names depends on it: scheme, user
// information, host and port, and which texts it refuses.
#ifndef HTTPPROXY_SRC_READINGS_GO_URL_H
#define HTTPPROXY_SRC_READINGS_GO_URL_H

#include <optional>
#include <string>
#include <string_view>

namespace foundation::httpproxy::readings {

struct GoURL {
  std::string scheme;  // lower-cased, as url.Parse leaves it
  bool hasUser = false;
  std::string username;  // percent-decoded
  std::string password;
  std::string hostname;    // url.Hostname(): without port and brackets
  bool bracketed = false;  // the host was an IPv6 literal in brackets
  std::string port;        // url.Port(): digits, or empty
  bool hasHost = false;    // url.Host is not empty: the authority holds more than user information
  // Where the host starts in the text parsed, after the authority's last '@'; npos without an
  // authority.
  std::size_t hostStart = std::string_view::npos;
};

// url.Parse(text), or nullopt where it fails: control bytes, a scheme that starts the text with
// ':', a first path segment with ':' after no scheme, bad user information, a host with bytes
// Go refuses, a port that is not digits, or a bad percent escape.
std::optional<GoURL> parseGoURL(std::string_view text);

// url.Hostname() of a request URL whose host, as written between "//" and the port, is `host`:
// percent escapes decoded, brackets dropped; nullopt where url.Parse refuses the host (an escape
// of an ASCII byte other than "%25", or a byte a host may not hold).
std::optional<std::string> goHostname(std::string_view host);

// httpproxy's parseProxy: the value as a URL, retried with "http://" in front when it does not
// parse or, with `anyScheme` false, its scheme is none of http, https and socks5, or, with
// `anyScheme` true, it has no scheme or no host; nullopt when it gives no proxy. hostStart is a
// position in `value` itself, retried or not.
std::optional<GoURL> parseGoProxy(std::string_view value, bool anyScheme);

}  // namespace foundation::httpproxy::readings

#endif  // HTTPPROXY_SRC_READINGS_GO_URL_H
