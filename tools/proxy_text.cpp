/*
 * Writes proxies as "DIRECT" or "PROXY host:port". One template builds that text and is handed the
 * function that appends the host: describeProxy passes plain appending, appendVisiblePacAnswer the
 * escaping one. Both paths take the host from shownHost(), so what it hides stays hidden whichever
 * is chosen.
 */
#include "proxy_text.h"

#include <charconv>

#include "visible_text.h"

namespace foundation::httpproxy::tool {

void appendPort(std::string& text, unsigned short port) {
  // A port has at most five digits (65535), so to_chars cannot run out of room; it adds no
  // terminating null, hence the append up to its end pointer.
  char digits[8];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, port).ptr);
}

namespace {

void appendAsItIs(std::string& text, std::string_view part) { text += part; }

void appendVisiblePart(std::string& text, std::string_view part) { appendVisibleText(text, part); }

// "host:port", the shown part of the host written by `appendHost`.
template <typename AppendPart>
void appendAddress(std::string& text, const Proxy& proxy, AppendPart appendHost) {
  appendHost(text, shownHost(proxy));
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

}  // namespace foundation::httpproxy::tool
