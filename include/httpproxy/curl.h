// Driving libcurl with httpproxy's answers: set up a CURL easy handle for one entry of a ProxyList,
// tell whether a finished transfer reached that entry, and perform a request over a whole list.
//
//   CURL* handle = curl_easy_init();
//   curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
//   const auto attempts = performCurlOverProxies(handle, selector->select(url));
//   // attempts.back() tells how the request ended, and through which entry.
//
// Header-only, in the optional CMake target httpproxy::curl, which links libcurl; the httpproxy
// library itself does not depend on libcurl.
//
// Lifetimes: libcurl copies every string given to it here, so a Proxy and its credentials may be
// destroyed as soon as a call returns. The caller owns the handle and everything else set on it
// (the URL, callbacks and their data); these functions change only the proxy options listed at
// setCurlProxy().
#ifndef HTTPPROXY_CURL_H
#define HTTPPROXY_CURL_H

#include <curl/curl.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"

namespace foundation::httpproxy {

// The proxy URL that setCurlProxy() gives libcurl for `entry`: "http://host:port", an IPv6 host in
// brackets (a zone's '%' written "%25"); never credentials. nullopt for Proxy::NO_PROXY, for port
// 0, and for a host that cannot stand in a URL as it is: empty, or holding anything but letters,
// digits, '-', '.', '_' and '~' (or, for an IPv6 address, hex digits, ':', '.' and a zone).
std::optional<std::string> curlProxyUrl(const Proxy& entry);

// Sets `handle` up to reach its URL through `entry`, and through nothing else:
// - Proxy::NO_PROXY: a direct connection (CURLOPT_PROXY "" and CURLOPT_NOPROXY "*");
// - any other entry: the HTTP proxy curlProxyUrl(entry) (CURLOPT_PROXY, CURLOPT_PROXYTYPE) with
//   an empty CURLOPT_NOPROXY, and its credentials, if any, as CURLOPT_PROXYUSERPWD,
//   percent-encoded so that every libcurl version decodes them exactly once (none clears those set
//   before).
// Either way libcurl reads none of the proxy variables of the environment (http_proxy,
// no_proxy...): the entry alone decides. Returns CURLE_OK; CURLE_BAD_FUNCTION_ARGUMENT when
// curlProxyUrl(entry) is nullopt for a proxy, with `handle` unchanged; or the error of the first
// option libcurl refused (such as CURLE_OUT_OF_MEMORY).
CURLcode setCurlProxy(CURL* handle, const Proxy& entry);

// How one attempt at an entry ended, as far as trying the next entry goes.
enum class CurlHopResult {
  Answered,     // the entry (proxy or origin) answered with a status, 407 and 5xx included: stop
  Unreachable,  // no status came back: it could not be resolved, connected to or heard from
  Failed,       // no status, for a reason that another entry would not change: stop
};

// Classifies the transfer on `handle` that curl_easy_perform() ended with `result`. Any status
// from the hop makes it Answered: the response code, or the proxy's answer to CONNECT
// (CURLINFO_HTTP_CONNECTCODE), which is where a proxy refusing a tunnel shows up. Without one,
// failures to resolve, connect, send or receive and time-outs are Unreachable; everything else (a
// bad URL, an abort by a callback, a certificate refused, memory) is Failed.
CurlHopResult classifyCurlResult(CURL* handle, CURLcode result);

// The name of `result` as a log writes it: "answered", "unreachable" or "failed"; empty for a
// value outside the enum.
std::string_view curlHopResultName(CurlHopResult result) noexcept;
// The result that curlHopResultName() calls `name`. Throws std::invalid_argument for any other.
CurlHopResult curlHopResultNamed(std::string_view name);

// One attempt of performCurlOverProxies().
struct CurlAttempt {
  std::size_t entry = 0;       // its position in the list
  CURLcode result = CURLE_OK;  // of setCurlProxy(), or else of curl_easy_perform()
  CurlHopResult outcome = CurlHopResult::Unreachable;
  long responseCode = 0;  // CURLINFO_RESPONSE_CODE; 0 without an answer
  long connectCode = 0;   // CURLINFO_HTTP_CONNECTCODE; 0 without a CONNECT answer
};

// Performs the request set up on `handle` through the entries of `entries` in order: the next
// entry is tried only after an Unreachable attempt (an entry that setCurlProxy() refuses counts as
// one), so an answer from a proxy, 407 included, never turns into a direct connection. Calls
// `onAttempt`, when given, after each attempt; it must not use `handle` for another transfer.
// Returns the attempts in order: the last one tells how the request ended; none for an empty
// list. Only an answered attempt has delivered data to the handle's callbacks. A request that
// timed out before any status may have reached the server; set only a connect time-out when a
// request must not be sent twice.
std::vector<CurlAttempt> performCurlOverProxies(
    CURL* handle, const ProxyList& entries,
    const std::function<void(const CurlAttempt&)>& onAttempt = nullptr);

// The options of the curl reading for the libcurl this program runs with, as curl_version_info()
// names it: {ProxyReading::Curl, {}, "MAJOR.MINOR.PATCH"}, to read the environment exactly as
// that libcurl does. A libcurl newer than every version the reading knows gets the newest it
// knows (an empty version); one older than the oldest keeps its version, so that
// systemProxySelector() refuses it with std::invalid_argument.
SystemProxyOptions curlProxyReadingOptions();

// ---- Implementation -------------------------------------------------------------------------

namespace curl_detail {

inline bool isUnreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// A byte of an IPv6 address as text: hex digits and ':', and '.' for the IPv4 tail of a mapped
// address (::ffff:192.0.2.1).
inline bool isIpv6AddressCharacter(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
         c == '.';
}

// An IPv6 address with an optional zone after '%' (written "%25" inside brackets).
inline std::optional<std::string> ipv6Literal(const std::string& address, bool encodedZone) {
  const std::size_t zone = address.find('%');
  const std::string bare = address.substr(0, zone);
  if (bare.find(':') == std::string::npos) return std::nullopt;
  for (const char c : bare) {
    if (!isIpv6AddressCharacter(c)) return std::nullopt;
  }
  std::string literal = "[" + bare;
  if (zone != std::string::npos) {
    std::string name = address.substr(zone + 1);
    if (encodedZone) {
      if (name.compare(0, 2, "25") != 0) return std::nullopt;
      name.erase(0, 2);
    }
    if (name.empty()) return std::nullopt;
    for (const char c : name) {
      if (!isUnreserved(c)) return std::nullopt;
    }
    literal += "%25" + name;
  }
  return literal + "]";
}

inline std::string percentEncoded(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size() * 3);
  for (const char c : text) {
    if (isUnreserved(c)) {
      encoded += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0xf];
    }
  }
  return encoded;
}

// Overwrites a string that held a secret before its memory goes back to the allocator.
inline void wipe(std::string& secret) {
  volatile char* bytes = secret.data();
  for (std::size_t i = 0; i < secret.size(); ++i) bytes[i] = 0;
}

// MAJOR.MINOR of a version's text, 0.0 for anything else.
inline std::pair<unsigned, unsigned> majorMinor(const std::string& version) {
  unsigned parts[2] = {0, 0};
  std::size_t i = 0;
  for (unsigned& part : parts) {
    if (i >= version.size() || version[i] < '0' || version[i] > '9') return {0, 0};
    while (i < version.size() && version[i] >= '0' && version[i] <= '9') {
      part = part * 10 + static_cast<unsigned>(version[i++] - '0');
    }
    if (i < version.size() && version[i] == '.') ++i;
  }
  return {parts[0], parts[1]};
}

}  // namespace curl_detail

inline std::string_view curlHopResultName(CurlHopResult result) noexcept {
  switch (result) {
    case CurlHopResult::Answered:
      return "answered";
    case CurlHopResult::Unreachable:
      return "unreachable";
    case CurlHopResult::Failed:
      return "failed";
  }
  return {};
}

inline CurlHopResult curlHopResultNamed(std::string_view name) {
  for (const CurlHopResult result :
       {CurlHopResult::Answered, CurlHopResult::Unreachable, CurlHopResult::Failed}) {
    if (curlHopResultName(result) == name) return result;
  }
  throw std::invalid_argument("no hop result is named \"" + std::string(name) +
                              "\" (answered, unreachable or failed)");
}

inline SystemProxyOptions curlProxyReadingOptions() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  const std::string running = info != nullptr && info->version != nullptr ? info->version : "";
  SystemProxyOptions options;
  options.reading = ProxyReading::Curl;
  const auto newest = curl_detail::majorMinor(proxyReadingVersions(ProxyReading::Curl).back());
  const auto version = curl_detail::majorMinor(running);
  if (version > newest) return options;
  options.version = std::to_string(version.first) + "." + std::to_string(version.second);
  // The patch number's digits alone, as in "8.14.1-DEV".
  const std::size_t patch = running.find('.', running.find('.') + 1);
  if (patch != std::string::npos) {
    std::size_t end = patch + 1;
    while (end < running.size() && running[end] >= '0' && running[end] <= '9') ++end;
    if (end > patch + 1) options.version += running.substr(patch, end - patch);
  }
  return options;
}

inline std::optional<std::string> curlProxyUrl(const Proxy& entry) {
  if (entry == Proxy::NO_PROXY || entry.getPort() == 0) return std::nullopt;
  const std::string host = entry.getHost();
  if (host.empty()) return std::nullopt;
  std::optional<std::string> authority;
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return std::nullopt;
    authority = curl_detail::ipv6Literal(host.substr(1, host.size() - 2), true);
  } else if (host.find(':') != std::string::npos) {
    authority = curl_detail::ipv6Literal(host, false);
  } else {
    for (const char c : host) {
      if (!curl_detail::isUnreserved(c)) return std::nullopt;
    }
    authority = host;
  }
  if (!authority) return std::nullopt;
  return "http://" + *authority + ":" + std::to_string(entry.getPort());
}

inline CURLcode setCurlProxy(CURL* handle, const Proxy& entry) {
  if (entry == Proxy::NO_PROXY) {
    CURLcode result = curl_easy_setopt(handle, CURLOPT_PROXY, "");
    if (result == CURLE_OK) result = curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    if (result == CURLE_OK) {
      result = curl_easy_setopt(handle, CURLOPT_PROXYUSERPWD, static_cast<char*>(nullptr));
    }
    return result;
  }
  const std::optional<std::string> url = curlProxyUrl(entry);
  if (!url) return CURLE_BAD_FUNCTION_ARGUMENT;
  CURLcode result = curl_easy_setopt(handle, CURLOPT_PROXY, url->c_str());
  if (result == CURLE_OK) {
    result = curl_easy_setopt(handle, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
  }
  if (result == CURLE_OK) result = curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
  if (result != CURLE_OK) return result;
  const ProxyCredentials* credentials = entry.getCredentials();
  if (credentials == nullptr) {
    return curl_easy_setopt(handle, CURLOPT_PROXYUSERPWD, static_cast<char*>(nullptr));
  }
  // CURLOPT_PROXYUSERPWD is percent-decoded by every libcurl version; CURLOPT_PROXYUSERNAME and
  // CURLOPT_PROXYPASSWORD were decoded before 8.8 and are taken as written since.
  std::string username = credentials->getUsername();
  std::string password = credentials->getPassword();
  std::string userpwd =
      curl_detail::percentEncoded(username) + ":" + curl_detail::percentEncoded(password);
  result = curl_easy_setopt(handle, CURLOPT_PROXYUSERPWD, userpwd.c_str());
  curl_detail::wipe(username);
  curl_detail::wipe(password);
  curl_detail::wipe(userpwd);
  return result;
}

inline CurlHopResult classifyCurlResult(CURL* handle, CURLcode result) {
  long responseCode = 0;
  long connectCode = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &responseCode);
  curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  if (result == CURLE_OK || responseCode != 0 || connectCode != 0) return CurlHopResult::Answered;
  switch (result) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return CurlHopResult::Unreachable;
    default:
      return CurlHopResult::Failed;
  }
}

inline std::vector<CurlAttempt> performCurlOverProxies(
    CURL* handle, const ProxyList& entries,
    const std::function<void(const CurlAttempt&)>& onAttempt) {
  std::vector<CurlAttempt> attempts;
  attempts.reserve(entries.size());
  std::size_t position = 0;
  for (const Proxy& entry : entries) {
    CurlAttempt attempt;
    attempt.entry = position++;
    attempt.result = setCurlProxy(handle, entry);
    if (attempt.result == CURLE_OK) {
      attempt.result = curl_easy_perform(handle);
      attempt.outcome = classifyCurlResult(handle, attempt.result);
      curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &attempt.responseCode);
      curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &attempt.connectCode);
    } else {
      attempt.outcome = attempt.result == CURLE_BAD_FUNCTION_ARGUMENT ? CurlHopResult::Unreachable
                                                                      : CurlHopResult::Failed;
    }
    attempts.push_back(attempt);
    if (onAttempt) onAttempt(attempt);
    if (attempt.outcome != CurlHopResult::Unreachable) break;
  }
  return attempts;
}

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_CURL_H
