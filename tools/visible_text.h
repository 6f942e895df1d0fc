// Text made safe for a terminal: the command's text formats write every value through it.
#ifndef HTTPPROXY_TOOLS_VISIBLE_TEXT_H
#define HTTPPROXY_TOOLS_VISIBLE_TEXT_H

#include <string>
#include <string_view>

namespace foundation::httpproxy::tool {

// Appends `text` with every byte below 0x20, 0x7f, every byte that is not part of valid UTF-8,
// the C1 controls U+0080 to U+009F and the invisible format characters (U+200B to U+200F,
// U+202A to U+202E, U+2066 to U+2069, U+FEFF) written as visible escapes ("\\t", "\\n", "\\x1b",
// "\\xc2\\x9b", "\\xe2\\x80\\xae"), so that no value can move the cursor, rewrite the terminal,
// start a line of its own or display as another value. Everything else is copied as it is.
void appendVisibleText(std::string& out, std::string_view text);

}  // namespace foundation::httpproxy::tool

#endif  // HTTPPROXY_TOOLS_VISIBLE_TEXT_H
