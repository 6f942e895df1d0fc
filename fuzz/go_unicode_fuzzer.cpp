// Feeds arbitrary bytes to the Go reading's strings.ToLower() and idna.Lookup.ToASCII(), with
// the Unicode data of both Go releases they follow, and checks what must hold for every input:
// ToASCII's answer is ASCII, and ToLower's is UTF-8. The peers test holds both to Go itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "readings/code_points.h"
#include "readings/go/go_unicode.h"

using namespace foundation::httpproxy::readings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const GoUnicode unicode : {GoUnicode::Unicode13, GoUnicode::Unicode15}) {
    if (const std::optional<std::string> ascii = goIdnaToAscii(text, unicode)) {
      for (const char c : *ascii) {
        if (static_cast<unsigned char>(c) >= 0x80) std::abort();
      }
    }
    const std::string lowered = goToLower(text, unicode);
    for (std::size_t i = 0; i < lowered.size();) {
      const std::size_t length = decodeUtf8(lowered, i).second;
      if (length == 0) std::abort();
      i += length;
    }
  }
  return 0;
}
