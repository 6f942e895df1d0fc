/*
 * Splits a PAC script's returned text at its semicolons and turns each entry into a proxy or a
 * reason for refusing it. readAnswer() drives the work: forEachEntry() hands it trimmed entries in
 * order, unusable() checks the keyword, and readAddress() checks the host and port. A reason is a
 * plain string, and an empty one means success. Entries are parsed from the raw text and only
 * their copies for display go through maskPassword(), so masking cannot change which proxy is
 * used.
 */
#include "pac/pac_answer.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <string>

#include "httpproxy/diagnostics.h"
#include "parsing/ascii.h"

namespace foundation::httpproxy::pac {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A host name's labels (letters, digits, '-' and '_', neither starting nor ending with '-'),
// which a dotted IPv4 address is one of too.
bool isHostName(std::string_view host) {
  std::size_t start = 0;
  while (true) {
    // Without a further dot, find() gives npos and min() makes it the end of the host, so the last
    // label is checked like the others. An empty label fails, which refuses "a..b" and "a." alike.
    const std::size_t dot = std::min(host.find('.', start), host.size());
    const std::string_view label = host.substr(start, dot - start);
    if (label.empty() || label.front() == '-' || label.back() == '-' ||
        !std::all_of(label.begin(), label.end(), [](char c) {
          return ascii::isLetter(c) || ascii::isDigit(c) || c == '-' || c == '_';
        })) {
      return false;
    }
    if (dot == host.size()) return true;
    start = dot + 1;
  }
}

// "host[:port]" as a proxy, or why not.
bool readAddress(std::string_view address, Proxy& proxy, std::string& why) {
  if (address.find("://") != std::string_view::npos) {
    why = "malformed: an entry names no scheme, \"PROXY host:port\"";
    return false;
  }
  if (address.find('@') != std::string_view::npos) {
    why = "malformed: an entry holds no user information";
    return false;
  }
  std::string_view host;
  std::string_view port;
  // Kept apart from `port` so that "a:" is refused while "a" gets port 80: both leave `port`
  // empty.
  bool portColon = false;
  if (!address.empty() && address.front() == '[') {
    const std::size_t close = address.find(']');
    if (close == std::string_view::npos) {
      why = "malformed: an IPv6 host without its ']'";
      return false;
    }
    in6_addr bytes{};
    if (inet_pton(AF_INET6, std::string(address.substr(1, close - 1)).c_str(), &bytes) != 1) {
      why = "malformed: not an IPv6 address in brackets";
      return false;
    }
    host = address.substr(0, close + 1);
    const std::string_view rest = address.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') {
      why = "malformed: text after the IPv6 host";
      return false;
    }
    portColon = !rest.empty();
    if (portColon) port = rest.substr(1);
  } else {
    // The first colon ends the host, so an IPv6 address without brackets is refused: "fe80::1"
    // gives the host "fe80" and the port ":1", which is not all digits.
    const std::size_t colon = address.find(':');
    host = address.substr(0, colon);
    portColon = colon != std::string_view::npos;
    if (portColon) port = address.substr(colon + 1);
    if (host.empty()) {
      why = "malformed: no host";
      return false;
    }
    if (!isHostName(host)) {
      why = "malformed: the host is no host name or address";
      return false;
    }
  }
  if (portColon && port.empty()) {
    why = "malformed: an empty port";
    return false;
  }
  unsigned long value = 80;
  if (!port.empty()) {
    value = 0;
    // At most five digits keep the value at or below 99999, so it cannot overflow before the range
    // check.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), ascii::isDigit)) {
      why = "malformed: the port is not a number from 1 to 65535";
      return false;
    }
    for (const char c : port) value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value == 0 || value > 65535) {
      why = "malformed: the port is not a number from 1 to 65535";
      return false;
    }
  }
  // Reached only after every check, so a refused address leaves the caller's `proxy` as it was.
  proxy = Proxy(std::string(host), static_cast<unsigned short>(value));
  return true;
}

// The entries of `returned`, trimmed, empty ones left out.
template <typename Use>
void forEachEntry(std::string_view returned, Use&& use) {
  std::size_t start = 0;
  // The last entry moves `start` to size + 1, which ends the loop. A trailing ';' gives one more
  // entry, empty and so skipped.
  while (start <= returned.size()) {
    std::size_t end = returned.find(';', start);
    if (end == std::string_view::npos) end = returned.size();
    const std::string_view text = trimmed(returned.substr(start, end - start));
    start = end + 1;
    if (!text.empty()) use(text);
  }
}

// Why `text`, an entry, cannot be used; empty when it can, with `proxy` set.
std::string unusable(std::string_view text, Proxy& proxy) {
  std::size_t blank = 0;
  while (blank < text.size() && !isBlank(text[blank])) ++blank;
  const std::string keyword = ascii::upperCase(text.substr(0, blank));
  const std::string_view address = trimmed(text.substr(blank));
  std::string why;
  if (keyword == "DIRECT") {
    if (!address.empty()) return "malformed: text after DIRECT";
    proxy = Proxy::NO_PROXY;
  } else if (keyword == "PROXY" || keyword == "HTTP") {
    if (address.empty()) return "malformed: no host";
    if (address.find_first_of(" \t") != std::string_view::npos) {
      return "malformed: blanks inside the address";
    }
    // The bool is not needed here, since `why` is filled exactly when the address is refused.
    readAddress(address, proxy, why);
  } else if (keyword == "HTTPS") {
    why = "HTTPS (TLS to the proxy) cannot be spoken here";
  } else if (keyword == "SOCKS" || keyword == "SOCKS4" || keyword == "SOCKS5") {
    why = keyword + " cannot be spoken here";
  } else {
    why = "malformed: no keyword this library knows";
  }
  return why;
}

}  // namespace

// For "PROXY a:3128; SOCKS b:1; DIRECT", `proxies` holds a:3128 alone, `ended` names the SOCKS
// entry, and DIRECT is listed with a `why` that points back to it.
ReadAnswer readAnswer(std::string_view returned) {
  ReadAnswer answer;
  std::string ending;  // the entry that ended the answer, as shown
  forEachEntry(returned, [&answer, &ending](std::string_view text) {
    PacEntry entry;
    entry.text = maskPassword(text);
    if (!answer.ended.empty()) {
      entry.why = "after \"" + ending + "\", which ended the answer";
    } else {
      Proxy proxy;
      entry.why = unusable(text, proxy);
      entry.kept = entry.why.empty();
      if (entry.kept) {
        answer.proxies.append(proxy);
      } else {
        // Whatever the script meant to come after an entry that cannot be used (a DIRECT after a
        // SOCKS proxy, say) was meant only where that entry failed: taken in its place, it would
        // send the request where the script did not choose.
        ending = entry.text;
        // `ended` is also the flag that keeps later entries from being parsed. It takes `why`
        // before the suffix below is added, so that its text does not say twice that the answer
        // ends.
        answer.ended = "its entry \"" + entry.text + "\" cannot be used (" + entry.why +
                       "), which ends the answer";
        entry.why += "; it ends the answer";
      }
    }
    answer.entries.push_back(std::move(entry));
  });
  return answer;
}

std::string maskedAnswer(std::string_view returned) {
  std::string masked;
  std::size_t start = 0;
  while (start <= returned.size()) {
    std::size_t end = returned.find(';', start);
    if (end == std::string_view::npos) end = returned.size();
    // Works on the untrimmed pieces and puts each ';' back, so blanks and empty entries still
    // show.
    masked += maskPassword(returned.substr(start, end - start));
    if (end < returned.size()) masked += ';';
    start = end + 1;
  }
  return masked;
}

}  // namespace foundation::httpproxy::pac
