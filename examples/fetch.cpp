// httpproxy-fetch URL...: fetches each URL with libcurl through the entries that the environment
// gives it, in order, with the httpproxy::curl adapter. The body of each 2xx answer goes to
// standard output; one line per attempt (the entry tried and how it ended) goes to standard
// error, never with a password.
//
// Exit status: 0 when every URL got a 2xx answer; 1 when one got another status (from the origin,
// or a proxy's refusal); 2 when one could not be fetched through any entry, or on bad usage.
#include <curl/curl.h>
#include <httpproxy/curl.h>
#include <httpproxy/proxy.h>
#include <httpproxy/proxy_selector.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

using namespace foundation::httpproxy;

constexpr int kFetched = 0;
constexpr int kOtherStatus = 1;
constexpr int kNotFetched = 2;

// Control bytes as \xHH, so that a URL cannot rewrite the terminal.
std::string visible(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xf];
    } else {
      shown += c;
    }
  }
  return shown;
}

// From the first ':' after "scheme://" to the last '@' is a password: it reads "***".
std::string withoutPassword(std::string_view text) {
  const std::size_t separator = text.find("://");
  const std::size_t start = separator == std::string_view::npos ? 0 : separator + 3;
  const std::size_t at = text.rfind('@');
  const std::size_t colon = text.find(':', start);
  if (at == std::string_view::npos || at < start || colon == std::string_view::npos ||
      colon + 1 >= at) {
    return std::string(text);
  }
  return std::string(text.substr(0, colon + 1)) + "***" + std::string(text.substr(at));
}

std::string describe(const Proxy& entry) {
  if (entry == Proxy::NO_PROXY) return "DIRECT";
  std::string host = entry.getHost();
  // A host holding '@' is what is left of a password with a raw '@' in it.
  const std::size_t at = host.rfind('@');
  if (at != std::string::npos) host.replace(0, at, "***");
  return "PROXY " + visible(host) + ":" + std::to_string(entry.getPort());
}

// Writes only the body of a 2xx answer: an error page from a proxy or origin is not the content.
std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* handle) {
  long status = 0;
  curl_easy_getinfo(static_cast<CURL*>(handle), CURLINFO_RESPONSE_CODE, &status);
  const std::size_t bytes = size * count;
  if (status < 200 || status > 299) return bytes;
  return std::fwrite(data, 1, bytes, stdout);
}

bool is2xx(long status) { return status >= 200 && status <= 299; }

std::string howItEnded(const CurlAttempt& attempt, const char* error) {
  // libcurl's own message names the host and port; its code's text is the fall-back.
  const std::string detail = error[0] != '\0' ? visible(error) : curl_easy_strerror(attempt.result);
  if (attempt.connectCode != 0 && !is2xx(attempt.connectCode)) {
    return "the proxy refused the tunnel with " + std::to_string(attempt.connectCode);
  }
  switch (attempt.outcome) {
    case CurlHopResult::Answered:
      if (attempt.result == CURLE_OK) return "answered " + std::to_string(attempt.responseCode);
      return "answered " + std::to_string(attempt.responseCode) + ", then failed (" + detail + ")";
    case CurlHopResult::Unreachable:
      if (attempt.result == CURLE_BAD_FUNCTION_ARGUMENT) {
        return "cannot be used: its host cannot stand in a URL";
      }
      return "unreachable (" + detail + ")";
    case CurlHopResult::Failed:
      break;
  }
  return "failed (" + detail + ")";
}

int fetch(CURL* handle, const ProxySelector& selector, const std::string& url) {
  const std::string shownUrl = visible(withoutPassword(url));
  const ProxyList entries = selector.select(url);
  if (entries.empty()) {
    std::fprintf(stderr, "httpproxy-fetch: %s: no entry to try\n", shownUrl.c_str());
    return kNotFetched;
  }
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
  const auto attempts = performCurlOverProxies(handle, entries, [&](const CurlAttempt& attempt) {
    const Proxy& entry = *std::next(entries.begin(), static_cast<long>(attempt.entry));
    std::fprintf(stderr, "httpproxy-fetch: %s via %s: %s\n", shownUrl.c_str(),
                 describe(entry).c_str(), howItEnded(attempt, error).c_str());
    error[0] = '\0';
  });
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));

  const CurlAttempt& last = attempts.back();
  if (last.connectCode != 0 && !is2xx(last.connectCode)) return kOtherStatus;
  if (last.outcome != CurlHopResult::Answered || last.result != CURLE_OK) return kNotFetched;
  return is2xx(last.responseCode) ? kFetched : kOtherStatus;
}

}  // namespace

int main(int argc, char** argv) {
  std::string caFile;
  int first = 1;
  if (argc > 2 && std::string_view(argv[1]) == "--cacert") {
    caFile = argv[2];
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "Usage: httpproxy-fetch [--cacert FILE] URL...\n");
    return kNotFetched;
  }
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return kNotFetched;

  // Built once: the QX_PROXY_* override first, then http_proxy, https_proxy, ftp_proxy and
  // no_proxy.
  const auto selector = compositeProxySelector({
      environmentVariableOverrideProxySelector([](const std::string& name) {
        const char* value = std::getenv(name.c_str());
        return std::string(value ? value : "");
      }),
      systemProxySelector(),
  });

  // One handle for every URL, so that connections to a proxy are reused.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
  if (!handle) return kNotFetched;
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, handle.get());
  // An unreachable entry should not hold the next one up for long.
  curl_easy_setopt(handle.get(), CURLOPT_CONNECTTIMEOUT, 10L);
  if (!caFile.empty()) curl_easy_setopt(handle.get(), CURLOPT_CAINFO, caFile.c_str());

  int status = kFetched;
  for (int i = first; i < argc; ++i) {
    status = std::max(status, fetch(handle.get(), *selector, argv[i]));
  }
  if (std::fflush(stdout) != 0) status = kNotFetched;
  handle.reset();
  curl_global_cleanup();
  return status;
}
