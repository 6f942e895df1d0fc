// Go's strings.ToLower() and golang.org/x/net/idna's Lookup.ToASCII(), as Go's httpproxy applies
// them to a host and to a NO_PROXY entry (its idnaASCII(): ToASCII only for text that is not
// ASCII, and the text as it is where ToASCII fails), with the Unicode data of the Go release the
// reading follows. Nothing here reads the process-wide locale.
#ifndef HTTPPROXY_SRC_READINGS_GO_GO_UNICODE_H
#define HTTPPROXY_SRC_READINGS_GO_GO_UNICODE_H

#include <optional>
#include <string>
#include <string_view>

#include "readings/version.h"

namespace foundation::httpproxy::readings {

// The Unicode version of Go's unicode package and of the idna, bidi and norm tables that it
// vendors from x/net and x/text: 15.0 from Go 1.21 (their "go1.21" build tags), 13.0 before.
enum class GoUnicode { Unicode13, Unicode15 };

constexpr GoUnicode goUnicode(ToolVersion version) noexcept {
  return version.atLeast(1, 21) ? GoUnicode::Unicode15 : GoUnicode::Unicode13;
}

// strings.ToLower(text): each code point as unicode.ToLower() maps it, and each byte that starts
// no UTF-8 sequence as U+FFFD. Throws std::bad_alloc.
std::string goToLower(std::string_view text, GoUnicode unicode);

// idna.Lookup.ToASCII(text): UTS #46 mapping without transitional processing and with STD3
// rules, NFC, the hyphen, leading-mark and joiner rules of each label, the bidi rule where a
// label is right-to-left, and Punycode for the labels that are not ASCII; a label written
// "xn--..." is read back and checked. nullopt where ToASCII fails. Throws std::bad_alloc.
std::optional<std::string> goIdnaToAscii(std::string_view text, GoUnicode unicode);

}  // namespace foundation::httpproxy::readings

#endif  // HTTPPROXY_SRC_READINGS_GO_GO_UNICODE_H
