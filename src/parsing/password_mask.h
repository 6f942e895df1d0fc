// Hiding a password in text that is echoed back: messages, explanations, usage errors.
#ifndef HTTPPROXY_SRC_PARSING_PASSWORD_MASK_H
#define HTTPPROXY_SRC_PARSING_PASSWORD_MASK_H

#include <cstddef>
#include <string>
#include <string_view>

#include "parsing/url_components.h"

namespace foundation::httpproxy {

// `text` with its password stretch replaced by "***". The stretch runs from just after the first
// ':' (after a leading "scheme://") to the last '@'; text without a '@', without a ':' before it,
// or with nothing between the two comes back unchanged. The stretch is found without parsing, so
// a password holding '/', '?', '#', '@' or "://" is hidden whole, and text such as
// "host:80/?mail=a@b" is masked too. When a leading "scheme://" is followed by no ':' but by a
// '/', '?' or '#' before the last '@' ("user://////@proxy:3128"), the "scheme" may as well be a
// user name and the slashes its password: the stretch then starts after the scheme's ':'.
[[nodiscard]] std::string maskPassword(std::string_view text);

// The slice [begin, end) of `text`, with the part of it that lies in the password stretch of the
// whole `text` replaced by "***".
[[nodiscard]] std::string maskPassword(std::string_view text, std::size_t begin, std::size_t end);

// Whether `parts`, the split of `text`, found its host inside the stretch that maskPassword()
// hides: then the host, or the port after it, was read from a password that holds a raw '@',
// '/', '?' or '#' ("http://alice:P@ss:2024@proxy:8080" gives the host "ss"). A proxy value of
// that shape is refused, so that no piece of a password becomes a name to look up or an address
// to send the rest of the credentials to.
[[nodiscard]] bool hostReadFromPassword(std::string_view text, const URLView& parts) noexcept;

// A request URL as shown: its user information, up to the authority's last '@', reads "***"
// ("http://alice:pw@host/a@b" reads "http://***@host/a@b"). Only the authority counts, as the
// selector splits it, so an '@' or ':' in the path or query shows as written.
[[nodiscard]] std::string maskUserInfo(std::string_view url);

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_PARSING_PASSWORD_MASK_H
