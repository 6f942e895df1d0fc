/*
 * Downloads one script into memory through a libcurl easy handle. During curl_easy_perform()
 * libcurl hands each chunk to append(), which gathers it in a Body on fetchScript()'s stack and
 * stops the transfer once the limit would be passed. The outcome is judged afterwards, first by
 * the size flag, then by libcurl's status.
 */
#include "desktop_fetch.h"

#include <curl/curl.h>

#include <memory>

namespace foundation::httpproxy::tool {

namespace {

struct Body {
  std::string text;
  std::size_t most;
  bool tooLarge = false;
};

std::size_t append(char* data, std::size_t size, std::size_t count, void* target) {
  Body& body = *static_cast<Body*>(target);
  const std::size_t bytes = size * count;
  // A body of exactly `most` bytes still passes: with a limit of 10 and 8 bytes held, a chunk of 2
  // is kept and one of 3 stops the transfer.
  if (body.text.size() + bytes > body.most) {
    body.tooLarge = true;
    return 0;  // libcurl stops with CURLE_WRITE_ERROR
  }
  body.text.append(data, bytes);
  return bytes;
}

}  // namespace

std::optional<std::string> fetchScript(const std::string& url, std::size_t most, long seconds,
                                       std::string* why) {
  const std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
  if (!easy) {
    *why = "libcurl could not start";
    return std::nullopt;
  }
  Body body{{}, most};
  char error[CURL_ERROR_SIZE] = "";
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  // Directly: the script is what says which proxy to use.
  curl_easy_setopt(handle, CURLOPT_PROXY, "");
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, seconds);
  // An HTTP status of 400 or more fails the transfer, so that an error page is not taken for the
  // script.
  curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, append);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  const CURLcode status = curl_easy_perform(handle);
  // Asked before the status, since the refused chunk fails the transfer too, and libcurl's write
  // error would hide the real reason.
  if (body.tooLarge) {
    *why = "it is larger than " + std::to_string(most) + " bytes";
    return std::nullopt;
  }
  if (status != CURLE_OK) {
    *why = error[0] != '\0' ? error : curl_easy_strerror(status);
    return std::nullopt;
  }
  return std::move(body.text);
}

}  // namespace foundation::httpproxy::tool
