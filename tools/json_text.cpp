/*
 * Builds the JSON of the answers by appending to a string the caller owns; nothing here clears it.
 * appendJsonContent() does the escaping, and the other functions put quotes, brackets and line
 * breaks around its text. JsonEntryWriter works out the fixed text between the values in its
 * constructor. appendProxies() then writes from the comma after the URL to the end of the array,
 * and append() sets that text between the URL and the explanation.
 */
#include "json_text.h"

#include <algorithm>

#include "proxy_text.h"
#include "text_scan.h"

namespace foundation::httpproxy::tool {

namespace {

// The inside of a JSON string: `text` with what JSON must escape escaped.
void appendJsonContent(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // The run is empty when text[i] itself needs work; the code below then handles that one byte
    // or sequence.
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
    // At least one byte is passed even when no start is valid, or the loop would never end.
    i += std::max<std::size_t>(utf8Start(text.substr(i)).valid, 1);
  }
}

}  // namespace

// In one append: the layout is most of what the JSON holds.
void appendLineBreak(std::string& out, std::size_t indent) {
  static constexpr std::string_view kLines = "\n                                ";
  // size() counts the newline, so 1 + indent stays inside the literal: indent 4 takes 5
  // characters.
  if (indent < kLines.size()) {
    out.append(kLines.data(), 1 + indent);
  } else {
    out += '\n';
    out.append(indent, ' ');
  }
}

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  appendJsonContent(out, text);
  out += '"';
}

// At depth 2, line(4) is a newline and six blanks.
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
    out += '"';
    appendJsonContent(out, shownHost(proxy));
    out += '"';
    out += afterHost;
    appendPort(out, proxy.getPort());
    out += proxy.hasCredentials() ? withCredentials : withoutCredentials;
  }
  // With no entry the array closes at once, as "[]".
  if (first) {
    out += ']';
  } else {
    out += afterEntries;
  }
}

// `proxies` goes in unescaped and must come from appendProxies() at the same depth, since it
// brings its own comma, key and brackets. A null explanation leaves the key out, while an empty
// one writes "[]".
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

}  // namespace foundation::httpproxy::tool
