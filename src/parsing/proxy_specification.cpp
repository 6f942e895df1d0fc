#include <stdexcept>
#include <string>
#include <utility>

#include "httpproxy/proxy.h"
#include "parsing/password_mask.h"
#include "parsing/url_components.h"

namespace foundation::httpproxy {

Proxy::Proxy(const std::string& specification) : port(0) {
  // Refused before anything else: its host or port would come from the password.
  if (hostReadFromPassword(specification)) {
    throw std::runtime_error("Invalid proxy specification " + maskPassword(specification));
  }
  URLComponents parts = parseURL(specification);
  if (!parts.scheme.empty() && parts.scheme != "http" && parts.scheme != "https") {
    // The scheme is the text before the first "://", which may hold part of a password; it is
    // masked as a slice of the whole specification so that no piece of the password shows.
    throw std::runtime_error("Unsupported proxy scheme " +
                             maskPassword(specification, 0, parts.scheme.size()));
  }
  // -1 means that no port was written and the scheme gives none. Other values outside the 16-bit
  // range are refused as well rather than cut down to a different port.
  if (parts.port < 0 || parts.port > 65535) {
    throw std::runtime_error("Invalid proxy specification " + maskPassword(specification));
  }
  host = std::move(parts.host);
  port = static_cast<unsigned short>(parts.port);
}

}  // namespace foundation::httpproxy
