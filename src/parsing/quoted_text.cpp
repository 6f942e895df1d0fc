#include "parsing/quoted_text.h"

#include <cstdint>
#include <cstring>

namespace foundation::httpproxy {

namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

void appendControlEscape(std::string& out, unsigned char byte) {
  if (byte == '\t') {
    out += "\\t";
  } else if (byte == '\n') {
    out += "\\n";
  } else if (byte == '\r') {
    out += "\\r";
  } else {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xf];
  }
}

// Where, from `from`, the first byte of `text` that needs an escape is (a control byte, and with
// `quoting` '"' and '\\'), or text.size(): eight bytes at a time, a word with none of them
// passed over whole. In each word, a byte below 0x20 sets its high bit in (x - 0x20...) & ~x, and
// a byte equal to b is zero in x ^ b..., found the same way against 0x01; the bits may also mark a
// later byte of a word that has one, so the word found is then scanned a byte at a time.
std::size_t plainRunEnd(std::string_view text, std::size_t from, bool quoting) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const auto hasZero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHigh; };
  const auto escaped = [quoting](unsigned char byte) {
    return isControlByte(byte) || (quoting && (byte == '"' || byte == '\\'));
  };
  const auto clean = [&](std::size_t at) {
    std::uint64_t x;
    std::memcpy(&x, text.data() + at, sizeof x);
    std::uint64_t marked = ((x - 0x20 * kOnes) & ~x & kHigh) | hasZero(x ^ (0x7f * kOnes));
    if (quoting) marked |= hasZero(x ^ ('"' * kOnes)) | hasZero(x ^ ('\\' * kOnes));
    return marked == 0;
  };
  std::size_t i = from;
  for (; i + 8 <= text.size(); i += 8) {
    if (!clean(i)) break;
  }
  // The last bytes of a text of a word or more as the word that ends it, which overlaps the
  // bytes already found clean.
  if (i < text.size() && i + 8 > text.size() && text.size() - from >= 8 && clean(text.size() - 8)) {
    return text.size();
  }
  for (; i < text.size(); ++i) {
    if (escaped(static_cast<unsigned char>(text[i]))) return i;
  }
  return i;
}

std::string quotedTextPlain(std::string_view text) {
  std::string quoted = "\"";
  quoted.reserve(text.size() + 2);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (isControlByte(byte)) {
      appendControlEscape(quoted, byte);
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string quotedText(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '"';
  // Runs of bytes that stand as they are, appended whole.
  std::size_t from = 0;
  for (std::size_t i = plainRunEnd(text, 0, true); i < text.size();
       i = plainRunEnd(text, from, true)) {
    quoted.append(text.data() + from, i - from);
    from = i + 1;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (isControlByte(byte)) {
      appendControlEscape(quoted, byte);
    } else {
      quoted += '\\';
      quoted += static_cast<char>(byte);
    }
  }
  quoted.append(text.data() + from, text.size() - from);
  quoted += '"';
  return quoted;
}

}  // namespace foundation::httpproxy
