#include "pac/pac_answer.h"

#include <string>

#include "parsing/ascii.h"

namespace foundation::httpproxy::pac {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool isHostByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}

// "host[:port]" as a proxy, or why not.
bool readAddress(std::string_view address, Proxy& proxy, std::string& why) {
  std::string_view host;
  std::string_view port;
  if (!address.empty() && address.front() == '[') {
    const std::size_t close = address.find(']');
    if (close == std::string_view::npos || close == 1) {
      why = "malformed: an IPv6 host without its ']'";
      return false;
    }
    for (const char c : address.substr(1, close - 1)) {
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
            c == ':' || c == '.')) {
        why = "malformed: not an IPv6 address in brackets";
        return false;
      }
    }
    host = address.substr(0, close + 1);
    const std::string_view rest = address.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') {
        why = "malformed: text after the IPv6 host";
        return false;
      }
      port = rest.substr(1);
      if (port.empty()) {
        why = "malformed: an empty port";
        return false;
      }
    }
  } else {
    const std::size_t colon = address.find(':');
    host = address.substr(0, colon);
    if (colon != std::string_view::npos) {
      port = address.substr(colon + 1);
      if (port.empty()) {
        why = "malformed: an empty port";
        return false;
      }
    }
    if (host.empty()) {
      why = "malformed: no host";
      return false;
    }
    for (const char c : host) {
      if (!isHostByte(c)) {
        why = "malformed: the host holds a byte no host name has";
        return false;
      }
    }
  }
  unsigned long value = 80;
  if (!port.empty()) {
    if (port.size() > 5) {
      why = "malformed: the port is not a number from 0 to 65535";
      return false;
    }
    value = 0;
    for (const char c : port) {
      if (c < '0' || c > '9') {
        why = "malformed: the port is not a number from 0 to 65535";
        return false;
      }
      value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value > 65535) {
      why = "malformed: the port is not a number from 0 to 65535";
      return false;
    }
  }
  proxy = Proxy(std::string(host), static_cast<unsigned short>(value));
  return true;
}

}  // namespace

ReadAnswer readAnswer(std::string_view returned) {
  ReadAnswer answer;
  std::size_t start = 0;
  while (start <= returned.size()) {
    std::size_t end = returned.find(';', start);
    if (end == std::string_view::npos) end = returned.size();
    const std::string_view text = trimmed(returned.substr(start, end - start));
    start = end + 1;
    if (text.empty()) continue;
    PacEntry entry;
    entry.text = std::string(text);
    std::size_t blank = 0;
    while (blank < text.size() && !isBlank(text[blank])) ++blank;
    const std::string keyword = ascii::upperCase(text.substr(0, blank));
    const std::string_view address = trimmed(text.substr(blank));
    if (keyword == "DIRECT") {
      if (address.empty()) {
        entry.kept = true;
        answer.proxies.append(Proxy::NO_PROXY);
      } else {
        entry.why = "malformed: text after DIRECT";
      }
    } else if (keyword == "PROXY" || keyword == "HTTP") {
      Proxy proxy;
      if (address.empty()) {
        entry.why = "malformed: no host";
      } else if (address.find_first_of(" \t") != std::string_view::npos) {
        entry.why = "malformed: blanks inside the address";
      } else if (readAddress(address, proxy, entry.why)) {
        entry.kept = true;
        answer.proxies.append(proxy);
      }
    } else if (keyword == "HTTPS") {
      entry.why = "HTTPS (TLS to the proxy) cannot be spoken here";
    } else if (keyword == "SOCKS" || keyword == "SOCKS4" || keyword == "SOCKS5") {
      entry.why = keyword + " cannot be spoken here";
    } else {
      entry.why = "malformed: no keyword this library knows";
    }
    answer.entries.push_back(std::move(entry));
  }
  return answer;
}

}  // namespace foundation::httpproxy::pac
