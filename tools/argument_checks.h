// The command's own checks of what it is given: a --proxy stricter than the library's lenient
// specification constructor, and URLs that no client could fetch, which the library answers all
// the same.
#ifndef HTTPPROXY_TOOLS_ARGUMENT_CHECKS_H
#define HTTPPROXY_TOOLS_ARGUMENT_CHECKS_H

#include <string>
#include <string_view>

namespace foundation::httpproxy::tool {

// Why the command refuses --proxy `specification` ("[scheme://][user[:password]@]host[:port][/]"),
// or "" when it takes it to the library: a port must be one to five digits up to 65535, with
// nothing after it but a path, and the host must not be empty. The reason never holds the text.
std::string proxyRefusal(std::string_view specification);

// Why no client could fetch `url`, or "": it has no scheme (text and a ':' before the rest), no
// "//" and host after it, a host holding a blank or a control byte, or a port past 65535. The
// reason never holds the text.
std::string unfetchableReason(std::string_view url);

}  // namespace foundation::httpproxy::tool

#endif  // HTTPPROXY_TOOLS_ARGUMENT_CHECKS_H
