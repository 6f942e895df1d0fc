// A proxy as the command shows it: its host, never a piece of a password, and its port.
#ifndef HTTPPROXY_TOOLS_PROXY_TEXT_H
#define HTTPPROXY_TOOLS_PROXY_TEXT_H

#include <httpproxy/proxy.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace foundation::httpproxy::tool {

// A proxy's host as shown: a host holding '@' comes from a user part that held a raw '@', so what
// stands before its last '@' (the rest of a password) reads "***".
struct ShownHost {
  std::string host;
  bool masked = false;   // "***" comes first
  std::size_t from = 0;  // where the part of `host` that is shown starts

  std::string_view rest() const { return std::string_view(host).substr(from); }
};
ShownHost shownHost(const Proxy& proxy);

void appendPort(std::string& text, unsigned short port);

// "PROXY host:port; DIRECT", or "NONE" for an empty answer, each host shown as shownHost() shows
// it and escaped as appendVisibleText() escapes it.
void appendVisiblePacAnswer(std::string& text, const ProxyList& answer);

// "DIRECT" or "PROXY host:port", the host shown as shownHost() shows it but not escaped.
std::string describeProxy(const Proxy& proxy);

}  // namespace foundation::httpproxy::tool

#endif  // HTTPPROXY_TOOLS_PROXY_TEXT_H
