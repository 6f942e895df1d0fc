// A proxy as the command shows it: its host, never a piece of a password, and its port.
#ifndef HTTPPROXY_TOOLS_PROXY_TEXT_H
#define HTTPPROXY_TOOLS_PROXY_TEXT_H

#include <httpproxy/proxy.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace foundation::httpproxy::tool {

void appendPort(std::string& text, unsigned short port);

// "PROXY host:port; DIRECT", or "NONE" for an empty answer, each host as the library's shownHost()
// shows it and escaped as appendVisibleText() escapes it.
void appendVisiblePacAnswer(std::string& text, const ProxyList& answer);

// "DIRECT" or "PROXY host:port", the host as the library's shownHost() shows it but not escaped.
std::string describeProxy(const Proxy& proxy);

}  // namespace foundation::httpproxy::tool

#endif  // HTTPPROXY_TOOLS_PROXY_TEXT_H
