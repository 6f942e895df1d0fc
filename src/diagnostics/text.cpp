#include "diagnostics/text.h"

namespace foundation::httpproxy::diagnostics {

std::string quotedText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string quoted = "\"";
  quoted.reserve(text.size() + 2);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (byte < 0x20 || byte == 0x7f) {
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0xf];
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string proxyAddress(const Proxy& proxy) {
  return shownHost(proxy) + ":" + std::to_string(proxy.getPort());
}

std::string describeProxy(const Proxy& proxy) {
  if (proxy == Proxy::NO_PROXY) return "DIRECT";
  return "PROXY " + proxyAddress(proxy);
}

std::string answerText(const ProxyList& answer) {
  if (answer.empty()) return "NONE";
  std::string text;
  for (const Proxy& proxy : answer) {
    if (!text.empty()) text += "; ";
    text += describeProxy(proxy);
  }
  return text;
}

}  // namespace foundation::httpproxy::diagnostics
