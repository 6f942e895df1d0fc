// Punycode (RFC 3492) as golang.org/x/net/idna's punycode.go reads and writes it, with Go's int32
// arithmetic and its limits, for the Go reading's ToASCII().
#ifndef HTTPPROXY_SRC_READINGS_GO_GO_PUNYCODE_H
#define HTTPPROXY_SRC_READINGS_GO_GO_PUNYCODE_H

#include <optional>
#include <string>
#include <string_view>

namespace foundation::httpproxy::readings {

// The code points that the Punycode after "xn--" stands for: those before the last '-' as they
// stand, whatever they are, then the inserted ones. nullopt where Go's decode() fails: a '-' that
// starts the text and is its last, a digit that is none, a count past int32, a code point past
// U+10FFFF or a surrogate (which Go writes as U+FFFD, which no label may hold), or more than 1,024
// code points. Throws std::bad_alloc.
std::optional<std::u32string> decodeGoPunycode(std::u32string_view encoded);

// "xn--" and the Punycode of `label`; nullopt where Go's encode() fails, its count passing int32.
// Takes time in n log n of the label's length, where Go's loop takes n times its distinct code
// points. Throws std::bad_alloc.
std::optional<std::string> encodeGoPunycode(std::u32string_view label);

}  // namespace foundation::httpproxy::readings

#endif  // HTTPPROXY_SRC_READINGS_GO_GO_PUNYCODE_H
