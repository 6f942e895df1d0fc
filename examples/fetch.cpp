// httpproxy-fetch [OPTION]... URL...: fetches each URL with libcurl through the entries that the
// environment gives it, in order, with the httpproxy::curl adapter. The body of each 2xx answer
// goes to standard output; one line per attempt (the entry tried and how it ended) goes to
// standard error, never with a password.
//
// Options: -h, --help; --cacert FILE (the CA certificates for HTTPS), --max-time SECONDS (each
// attempt's whole time, 600 unless given; 0 for no limit), --speed-limit BYTES and --speed-time
// SECONDS (an attempt slower than BYTES a second for SECONDS is given up: 1 and 30 unless given).
//
// Exit status: 0 when every URL got a 2xx answer; 1 when one got another status (from the origin,
// or a proxy's refusal); 2 when one could not be fetched through any entry, when the body could
// not be written, or on bad usage.
#include <curl/curl.h>
#include <fcntl.h>
#include <httpproxy/curl.h>
#include <httpproxy/diagnostics.h>
#include <httpproxy/proxy.h>
#include <httpproxy/proxy_selector.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

std::string describe(const Proxy& entry) {
  if (entry == Proxy::NO_PROXY) return "DIRECT";
  std::string host = entry.getHost();
  // A host holding '@' is what is left of a password with a raw '@' in it.
  const std::size_t at = host.rfind('@');
  if (at != std::string::npos) host.replace(0, at, "***");
  return "PROXY " + visible(host) + ":" + std::to_string(entry.getPort());
}

// Where the body goes: standard output, written as it comes, so that a failed write is seen at
// once and ends the transfer.
struct Body {
  CURL* handle;
  int error = 0;  // errno of the first failed write
};

// Writes only the body of a 2xx answer: an error page from a proxy or origin is not the content.
std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* destination) {
  Body& body = *static_cast<Body*>(destination);
  long status = 0;
  curl_easy_getinfo(body.handle, CURLINFO_RESPONSE_CODE, &status);
  const std::size_t bytes = size * count;
  if (status < 200 || status > 299) return bytes;
  for (std::size_t done = 0; done < bytes;) {
    const ssize_t written = ::write(STDOUT_FILENO, data + done, bytes - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{STDOUT_FILENO, POLLOUT, 0};
      if (::poll(&ready, 1, -1) >= 0) continue;
    }
    body.error = written < 0 ? errno : EIO;
    return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
  }
  return bytes;
}

bool is2xx(long status) { return status >= 200 && status <= 299; }

std::string howItEnded(const CurlAttempt& attempt, const char* error, bool errorMayQuoteUrl,
                       const Body& body) {
  // libcurl's own message names the host and port; its code's text is the fall-back. A URL with
  // user information ('@') may have its password quoted back in the message ("Could not resolve
  // host: " and a piece of it), so then only the code's text is shown.
  const std::string detail =
      error[0] != '\0' && !errorMayQuoteUrl ? visible(error) : curl_easy_strerror(attempt.result);
  if (attempt.result == CURLE_WRITE_ERROR && body.error != 0) {
    return std::string("cannot write the output (") + std::strerror(body.error) + ")";
  }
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

int fetch(CURL* handle, const ProxySelector& selector, const std::string& url, Body& body) {
  const std::string shownUrl = visible(maskPassword(url));
  const ProxyList entries = selector.select(url);
  if (entries.empty()) {
    std::fprintf(stderr, "httpproxy-fetch: %s: no entry to try\n", shownUrl.c_str());
    return kNotFetched;
  }
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
  const auto attempts = performCurlOverProxies(handle, entries, [&](const CurlAttempt& attempt) {
    const Proxy& entry = entries[attempt.entry];
    std::fprintf(stderr, "httpproxy-fetch: %s via %s: %s\n", shownUrl.c_str(),
                 describe(entry).c_str(),
                 howItEnded(attempt, error, url.find('@') != std::string::npos, body).c_str());
    error[0] = '\0';
  });
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));

  const CurlAttempt& last = attempts.back();
  if (body.error != 0) return kNotFetched;
  if (last.connectCode != 0 && !is2xx(last.connectCode)) return kOtherStatus;
  if (last.outcome != CurlHopResult::Answered || last.result != CURLE_OK) return kNotFetched;
  return is2xx(last.responseCode) ? kFetched : kOtherStatus;
}

struct Options {
  std::string caFile;
  long maxTime = 600;
  long speedLimit = 1;
  long speedTime = 30;
  bool help = false;
  std::vector<std::string> urls;
};

constexpr const char* kUsage =
    "Usage: httpproxy-fetch [--cacert FILE] [--max-time SECONDS]\n"
    "                       [--speed-limit BYTES] [--speed-time SECONDS] URL...\n";

// Parses the command line; a word starting with '-' that is no option is an error, so that a
// mistyped option is never fetched as a URL. "--" ends the options.
bool parseOptions(int argc, char** argv, Options& options) {
  const auto number = [](std::string_view text, long& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0;
  };
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (optionsEnded || word.empty() || word[0] != '-' || word == "-") {
      options.urls.emplace_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    if (word == "-h" || word == "--help") {
      options.help = true;
      return true;
    }
    // "--name VALUE" or "--name=VALUE"; only the name is ever echoed.
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    std::string_view value;
    if (name == "--cacert" || name == "--max-time" || name == "--speed-limit" ||
        name == "--speed-time") {
      if (equals != std::string_view::npos) {
        value = word.substr(equals + 1);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        std::fprintf(stderr, "httpproxy-fetch: option '%s' needs an argument\n",
                     visible(name).c_str());
        return false;
      }
    } else {
      std::fprintf(stderr, "httpproxy-fetch: invalid option '%s'\n", visible(name).c_str());
      return false;
    }
    bool valid = true;
    if (name == "--cacert") options.caFile = value;
    if (name == "--max-time") valid = number(value, options.maxTime);
    if (name == "--speed-limit") valid = number(value, options.speedLimit);
    if (name == "--speed-time") valid = number(value, options.speedTime);
    if (!valid) {
      std::fprintf(stderr, "httpproxy-fetch: option '%s' takes a number from 0 up\n",
                   visible(name).c_str());
      return false;
    }
  }
  if (options.urls.empty()) {
    std::fprintf(stderr, "httpproxy-fetch: no URL given\n");
    return false;
  }
  return true;
}

// Descriptors 0, 1 and 2 are opened on /dev/null where they are closed, before anything else is
// opened: otherwise the first socket would take a closed descriptor's number, and the body, or
// the messages, would be written into the connection. False when standard output was closed,
// where no body can go.
bool standardDescriptorsOpen() {
  bool outputOpen = true;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) std::_Exit(kNotFetched);
    if (fd == STDOUT_FILENO) outputOpen = false;
  }
  return outputOpen;
}

}  // namespace

int main(int argc, char** argv) {
  if (!standardDescriptorsOpen()) {
    std::fprintf(stderr, "httpproxy-fetch: standard output is closed\n");
    return kNotFetched;
  }
  // A closed pipe makes a write fail, which is reported, rather than end the process unheard.
  signal(SIGPIPE, SIG_IGN);
  Options options;
  if (!parseOptions(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return kNotFetched;
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    std::fputs(
        "Fetches each URL through the proxies that the environment gives it, in order.\n"
        "  --cacert FILE         the CA certificates for HTTPS\n"
        "  --max-time SECONDS    give an attempt up after this long (600; 0: no limit)\n"
        "  --speed-limit BYTES   give an attempt up below BYTES a second (1) ...\n"
        "  --speed-time SECONDS  ... for SECONDS (30)\n"
        "  -h, --help            this text\n"
        "Exit status: 0 when every URL got a 2xx answer, 1 when one got another\n"
        "status, 2 when one could not be fetched through any entry, the body could\n"
        "not be written, or on bad usage.\n",
        stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kFetched : kNotFetched;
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
  Body body{handle.get()};
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &body);
  // An unreachable entry should not hold the next one up for long, and a server that accepts
  // and then says nothing should not hold the program up for ever.
  curl_easy_setopt(handle.get(), CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, options.maxTime);
  curl_easy_setopt(handle.get(), CURLOPT_LOW_SPEED_LIMIT, options.speedLimit);
  curl_easy_setopt(handle.get(), CURLOPT_LOW_SPEED_TIME, options.speedTime);
  if (!options.caFile.empty())
    curl_easy_setopt(handle.get(), CURLOPT_CAINFO, options.caFile.c_str());

  int status = kFetched;
  for (const std::string& url : options.urls) {
    status = std::max(status, fetch(handle.get(), *selector, url, body));
    if (body.error != 0) break;  // the output is gone: the other URLs cannot be written either
  }
  handle.reset();
  curl_global_cleanup();
  return status;
}
