#include "report.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace foundation::httpproxy::tool {

namespace {

// A proxy's host as shown: a host holding '@' comes from a user part that held a raw '@', so what
// stands before its last '@' (the rest of a password) reads "***".
struct ShownHost {
  std::string host;
  bool masked = false;   // "***" comes first
  std::size_t from = 0;  // where the part of `host` that is shown starts

  std::string_view rest() const { return std::string_view(host).substr(from); }
};

ShownHost shownHost(const Proxy& proxy) {
  ShownHost shown{proxy.getHost()};
  // Nearly every host holds no '@' at all, which memchr tells fastest.
  if (std::memchr(shown.host.data(), '@', shown.host.size()) != nullptr) {
    shown.masked = true;
    shown.from = shown.host.rfind('@');
  }
  return shown;
}

void appendPort(std::string& text, unsigned short port) {
  char digits[8];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, port).ptr);
}

void appendAsItIs(std::string& text, std::string_view part) { text += part; }

void appendVisible(std::string& out, std::string_view text, bool quoted);

void appendVisiblePart(std::string& text, std::string_view part) {
  appendVisible(text, part, false);
}

// "host:port", the shown part of the host written by `appendHost`.
template <typename AppendPart>
void appendAddress(std::string& text, const Proxy& proxy, AppendPart appendHost) {
  const ShownHost host = shownHost(proxy);
  if (host.masked) text += "***";
  appendHost(text, host.rest());
  text += ':';
  appendPort(text, proxy.getPort());
}

template <typename AppendPart>
void appendDescription(std::string& text, const Proxy& proxy, AppendPart appendHost) {
  if (proxy == Proxy::NO_PROXY) {
    text += "DIRECT";
    return;
  }
  text += "PROXY ";
  appendAddress(text, proxy, appendHost);
}

void appendDescription(std::string& text, const Proxy& proxy) {
  appendDescription(text, proxy, appendAsItIs);
}

}  // namespace

std::string describeProxy(const Proxy& proxy) {
  std::string text;
  appendDescription(text, proxy);
  return text;
}

namespace {

// How far the UTF-8 sequence at the start of `text` is valid: the length its first byte calls
// for (0 for a byte that cannot start one) and how many bytes a decoder accepts before it finds
// a fault (a stray continuation byte, an overlong form, a surrogate, a code point past U+10FFFF
// or the end of the text).
struct Utf8Start {
  std::size_t expected = 0;
  std::size_t valid = 0;
};

Utf8Start utf8Start(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  Utf8Start start;
  unsigned char low = 0x80, high = 0xbf;  // the valid range of the second byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    start.expected = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    start.expected = 3;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    start.expected = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return start;
  }
  start.valid = 1;
  while (start.valid < start.expected && start.valid < text.size()) {
    const auto byte = static_cast<unsigned char>(text[start.valid]);
    if (byte < (start.valid == 1 ? low : 0x80) || byte > (start.valid == 1 ? high : 0xbf)) break;
    ++start.valid;
  }
  return start;
}

// The length of the valid UTF-8 sequence at the start of `text`, or 0 when it does not start
// with one.
std::size_t utf8SequenceLength(std::string_view text) {
  const Utf8Start start = utf8Start(text);
  return start.expected != 0 && start.valid == start.expected ? start.expected : 0;
}

// The escape that the text formats and JSON share for a control byte, or null.
const char* shortEscape(unsigned char byte) {
  switch (byte) {
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    default:
      return nullptr;
  }
}

// `prefix` and the byte in two lower-case hex digits.
void appendHexEscape(std::string& out, std::string_view prefix, unsigned char byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += prefix;
  out += kHex[byte >> 4];
  out += kHex[byte & 0xf];
}

void appendEscaped(std::string& out, unsigned char byte) {
  if (const char* escape = shortEscape(byte)) {
    out += escape;
  } else {
    appendHexEscape(out, "\\x", byte);
  }
}

// Whether all eight bytes at `bytes` are printable ASCII (and neither '"' nor '\\' when `quoted`),
// tested at once: (w - n...n) & ~w marks a byte below n, (w + 1...1) | w one from 0x7f up, and
// a zero byte in w ^ c...c a byte equal to c.
bool allPlain(const char* bytes, bool quoted) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t highs = 0x8080808080808080;
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  std::uint64_t marks = ((word - ones * 0x20) & ~word) | (word + ones) | word;
  if (quoted) {
    for (const char special : {'"', '\\'}) {
      const std::uint64_t equal = word ^ (ones * static_cast<unsigned char>(special));
      marks |= (equal - ones) & ~equal;
    }
  }
  return (marks & highs) == 0;
}

// The end of the run from `from` of bytes that need no escape: printable ASCII, less '"' and '\\'
// when `quoted`, with 0x7f too when `deleteIsPlain` (JSON leaves it as it is).
std::size_t plainRunEnd(std::string_view text, std::size_t from, bool quoted, bool deleteIsPlain) {
  std::size_t plain = from;
#if defined(__SSE2__)
  // Sixteen bytes at a time: compared as signed bytes, every byte from 0x80 is below 0x20 too.
  for (; plain + 16 <= text.size(); plain += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + plain));
    __m128i marks = _mm_cmplt_epi8(block, _mm_set1_epi8(0x20));
    if (!deleteIsPlain) marks = _mm_or_si128(marks, _mm_cmpeq_epi8(block, _mm_set1_epi8(0x7f)));
    if (quoted) {
      marks = _mm_or_si128(marks, _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                                               _mm_cmpeq_epi8(block, _mm_set1_epi8('\\'))));
    }
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(marks));
    if (found != 0) return plain + static_cast<std::size_t>(__builtin_ctz(found));
  }
#endif
  while (plain + sizeof(std::uint64_t) <= text.size() && allPlain(text.data() + plain, quoted)) {
    plain += sizeof(std::uint64_t);
  }
  const unsigned char last = deleteIsPlain ? 0x7f : 0x7e;
  while (plain < text.size()) {
    const auto byte = static_cast<unsigned char>(text[plain]);
    if (byte < 0x20 || byte > last || (quoted && (byte == '"' || byte == '\\'))) break;
    ++plain;
  }
  return plain;
}

// Whether the valid UTF-8 sequence `sequence` is a C1 control (U+0080 to U+009F, CSI among them)
// or a format character that changes how text around it is shown without showing itself: the
// bidirectional embeddings, overrides and isolates (U+202A to U+202E, U+2066 to U+2069), the
// zero-width characters and marks (U+200B to U+200F) and U+FEFF. Written raw, they let a URL or
// a value display as another one.
bool isControlOrFormat(std::string_view sequence) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(sequence[k]); };
  if (sequence.size() == 2) return at(0) == 0xc2 && at(1) < 0xa0;
  if (sequence.size() != 3) return false;
  if (at(0) == 0xe2 && at(1) == 0x80) {
    return (at(2) >= 0x8b && at(2) <= 0x8f) || (at(2) >= 0xaa && at(2) <= 0xae);
  }
  if (at(0) == 0xe2 && at(1) == 0x81) return at(2) >= 0xa6 && at(2) <= 0xa9;
  return at(0) == 0xef && at(1) == 0xbb && at(2) == 0xbf;
}

// Appends `text` with every byte that a terminal could act on written as an escape; '"' and '\'
// too when `quoted`.
void appendVisible(std::string& out, std::string_view text, bool quoted) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Printable ASCII is copied a run at a time: it is nearly all of any URL.
    const std::size_t plain = plainRunEnd(text, i, quoted, false);
    out.append(text, i, plain - i);
    i = plain;
    if (i == text.size()) break;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7f) {
      out += '\\';
      out += static_cast<char>(byte);
      ++i;
      continue;
    }
    const std::size_t length = byte < 0x80 ? 0 : utf8SequenceLength(text.substr(i));
    if (length == 0 || isControlOrFormat(text.substr(i, length))) {
      for (std::size_t end = i + std::max<std::size_t>(length, 1); i < end; ++i) {
        appendEscaped(out, static_cast<unsigned char>(text[i]));
      }
      continue;
    }
    out.append(text, i, length);
    i += length;
  }
}

// A line end and `indent` blanks in one append: the layout is most of what the JSON holds.
void appendLineBreak(std::string& out, std::size_t indent) {
  static constexpr std::string_view kLines = "\n                                ";
  if (indent < kLines.size()) {
    out.append(kLines.data(), 1 + indent);
  } else {
    out += '\n';
    out.append(indent, ' ');
  }
}

}  // namespace

void appendVisiblePacAnswer(std::string& text, const ProxyList& answer) {
  if (answer.empty()) {
    text += "NONE";
    return;
  }
  bool first = true;
  for (const Proxy& proxy : answer) {
    if (!first) text += "; ";
    first = false;
    appendDescription(text, proxy, appendVisiblePart);
  }
}

void appendVisibleText(std::string& out, std::string_view text) { appendVisible(out, text, false); }

namespace {

// The inside of a JSON string: `text` with what JSON must escape escaped.
void appendJsonContent(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t plain = plainRunEnd(text, i, true, true);
    out.append(text, i, plain - i);
    i = plain;
    if (i == text.size()) break;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      if (byte == '"' || byte == '\\') {
        out += '\\';
        out += static_cast<char>(byte);
      } else if (byte == '\b') {
        out += "\\b";
      } else if (byte == '\f') {
        out += "\\f";
      } else if (const char* escape = shortEscape(byte)) {
        out += escape;
      } else {
        appendHexEscape(out, "\\u00", byte);
      }
      ++i;
      continue;
    }
    const std::size_t length = utf8SequenceLength(text.substr(i));
    if (length > 0) {
      out.append(text, i, length);
      i += length;
      continue;
    }
    // One U+FFFD for the longest start of a sequence that is still valid, or for one byte.
    out += "\xEF\xBF\xBD";
    i += std::max<std::size_t>(utf8Start(text.substr(i)).valid, 1);
  }
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  appendJsonContent(out, text);
  out += '"';
}

JsonEntryWriter::JsonEntryWriter(std::size_t depth) : indent(depth) {
  const auto line = [&](std::size_t extra) {
    std::string text;
    appendLineBreak(text, indent + extra);
    return text;
  };
  open = "{" + line(2) + "\"url\": ";
  afterUrl = "," + line(2) + "\"proxies\": [";
  proxyOpen = line(4) + "{" + line(6) + "\"type\": \"proxy\"," + line(6) + "\"host\": ";
  afterHost = "," + line(6) + "\"port\": ";
  withCredentials = "," + line(6) + "\"credentials\": true" + line(4) + "}";
  withoutCredentials = "," + line(6) + "\"credentials\": false" + line(4) + "}";
  direct = line(4) + "{" + line(6) + "\"type\": \"direct\"" + line(4) + "}";
  afterEntries = line(2) + "]";
  beforeExplanation = "," + line(2) + "\"explanation\": ";
  close = line(0) + "}";
}

void JsonEntryWriter::appendProxies(std::string& out, const ProxyList& answer) const {
  out += afterUrl;
  bool first = true;
  for (const Proxy& proxy : answer) {
    if (!first) out += ',';
    first = false;
    if (proxy == Proxy::NO_PROXY) {
      out += direct;
      continue;
    }
    out += proxyOpen;
    const ShownHost host = shownHost(proxy);
    out += host.masked ? "\"***" : "\"";
    appendJsonContent(out, host.rest());
    out += '"';
    out += afterHost;
    appendPort(out, proxy.getPort());
    out += proxy.hasCredentials() ? withCredentials : withoutCredentials;
  }
  if (first) {
    out += ']';
  } else {
    out += afterEntries;
  }
}

void JsonEntryWriter::append(std::string& out, std::string_view url, std::string_view proxies,
                             const std::vector<std::string>* explanation) const {
  out += open;
  appendJsonString(out, url);
  out += proxies;
  if (explanation) {
    out += beforeExplanation;
    appendJsonLines(out, *explanation, indent + 2);
  }
  out += close;
}

void appendJsonLines(std::string& out, const std::vector<std::string>& lines, std::size_t indent) {
  out += '[';
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += ',';
    appendLineBreak(out, indent + 2);
    appendJsonString(out, lines[i]);
  }
  if (!lines.empty()) appendLineBreak(out, indent);
  out += ']';
}

void appendFindingLine(std::string& out, const ProxyFinding& finding) {
  appendVisibleText(out, finding.code);
  out += '\t';
  appendVisibleText(out, finding.variable);
  out += '\t';
  appendVisibleText(out, finding.value);
  out += '\t';
  appendVisibleText(out, finding.message);
  out += '\n';
}

void appendFindingsJson(std::string& out, const std::vector<ProxyFinding>& findings) {
  if (findings.empty()) {
    out += "[]\n";
    return;
  }
  out += "[";
  const char* separator = "\n";
  for (const ProxyFinding& finding : findings) {
    out += separator;
    separator = ",\n";
    const std::pair<const char*, const std::string*> fields[] = {
        {"variable", &finding.variable},
        {"value", &finding.value},
        {"message", &finding.message},
        {"others", &finding.others},
    };
    out += "  {\n    \"code\": ";
    appendJsonString(out, finding.code);
    for (const auto& [key, text] : fields) {
      if (text->empty() && text == &finding.others) continue;
      out += ",\n    \"";
      out += key;
      out += "\": ";
      appendJsonString(out, *text);
    }
    out += "\n  }";
  }
  out += "\n]\n";
}

}  // namespace foundation::httpproxy::tool
