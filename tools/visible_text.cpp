/*
 * Alternates between copying a whole plain run and handling the byte or sequence that ended it,
 * which is either copied whole or escaped byte by byte.
 */
#include "visible_text.h"

#include <algorithm>

#include "text_scan.h"

namespace foundation::httpproxy::tool {

namespace {

void appendEscaped(std::string& out, unsigned char byte) {
  if (const char* escape = shortEscape(byte)) {
    out += escape;
  } else {
    appendHexEscape(out, "\\x", byte);
  }
}

}  // namespace

void appendVisibleText(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Printable ASCII is copied a run at a time: it is nearly all of any URL.
    const std::size_t plain = plainRunEnd(text, i, false, false);
    out.append(text, i, plain - i);
    i = plain;
    if (i == text.size()) break;
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::size_t length = byte < 0x80 ? 0 : utf8SequenceLength(text.substr(i));
    if (length == 0 || isControlOrFormat(text.substr(i, length))) {
      // An invalid start has length 0, yet one byte must be consumed or the outer loop would never
      // advance. The bytes e2 82 41 therefore become \xe2, then \x82, then a plain A.
      for (std::size_t end = i + std::max<std::size_t>(length, 1); i < end; ++i) {
        appendEscaped(out, static_cast<unsigned char>(text[i]));
      }
      continue;
    }
    out.append(text, i, length);
    i += length;
  }
}

}  // namespace foundation::httpproxy::tool
