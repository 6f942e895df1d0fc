// Hiding a password in text that is echoed back: messages, explanations, usage errors.
#ifndef HTTPPROXY_SRC_PARSING_PASSWORD_MASK_H
#define HTTPPROXY_SRC_PARSING_PASSWORD_MASK_H

#include <cstddef>
#include <string>
#include <string_view>

namespace foundation::httpproxy {

// `text` with its password stretch replaced by "***". The stretch runs from just after the first
// ':' (after a leading "scheme://") to the last '@'; text without a '@', without a ':' before it,
// or with nothing between the two comes back unchanged. The stretch is found without parsing, so
// a password holding '/', '?', '#', '@' or "://" is hidden whole, and text such as
// "host:80/?mail=a@b" is masked too.
std::string maskPassword(std::string_view text);

// The slice [begin, end) of `text`, with the part of it that lies in the password stretch of the
// whole `text` replaced by "***".
std::string maskPassword(std::string_view text, std::size_t begin, std::size_t end);

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_PARSING_PASSWORD_MASK_H
