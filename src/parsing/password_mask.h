// Hiding a password in text that is echoed back: messages, explanations, usage errors.
#ifndef HTTPPROXY_SRC_PARSING_PASSWORD_MASK_H
#define HTTPPROXY_SRC_PARSING_PASSWORD_MASK_H

#include <cstddef>
#include <string>
#include <string_view>

#include "httpproxy/export.h"
#include "parsing/url_components.h"

namespace foundation::httpproxy {

// `text` with its password stretch, from just after the first ':' (after a leading "scheme://")
// to the last '@', as "***"; and a request URL with its user information as "***". The rule is
// the parser's, so it lives here; httpproxy/diagnostics.h declares both again for programs, which
// log their own settings by the same rule, and documents them.
[[nodiscard]] HTTPPROXY_API std::string maskPassword(std::string_view text);
[[nodiscard]] HTTPPROXY_API std::string maskUserInfo(std::string_view url);
// The stretch of a request URL that maskUserInfo() hides: its user information up to the
// authority's last '@'; empty without one.
[[nodiscard]] std::string_view userInfoStretch(std::string_view url) noexcept;

// The stretch of `text` that maskPassword() hides; empty where it hides nothing.
[[nodiscard]] std::string_view passwordStretch(std::string_view text) noexcept;

// The slice [begin, end) of `text`, with the part of it that lies in the password stretch of the
// whole `text` replaced by "***".
[[nodiscard]] std::string maskPassword(std::string_view text, std::size_t begin, std::size_t end);

// Whether the split of `text` finds its host inside the stretch that maskPassword() hides: then the
// host was read from a password that holds a raw '@', '/', '?' or '#'
// ("http://alice:P@ss:2024@proxy:8080" gives the host "ss"). A proxy value of that shape is
// refused, so that no piece of a password becomes a name to look up or an address to send the
// rest of the credentials to. A host written before the stretch is the value's own
// ("http://proxy:3128/a@b", whose '@' is in the path), and one after its last '@' the one the
// writer meant. Text without a '@' is answered without a split.
[[nodiscard]] bool hostReadFromPassword(std::string_view text) noexcept;

// Whether a host that a reader of `text` finds at `position` starts inside the stretch that
// maskPassword() hides: the same rule for a reader that splits the text its own way.
[[nodiscard]] bool startsInsidePassword(std::string_view text, std::size_t position) noexcept;

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_PARSING_PASSWORD_MASK_H
