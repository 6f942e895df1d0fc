// Exits 0 when the libcurl adapter builds, links and sets a handle up for a proxy and for a
// direct connection.
#include <httpproxy/curl.h>

#include <iostream>

int main() {
  using namespace foundation::httpproxy;
  CURL* handle = curl_easy_init();
  if (handle == nullptr) return 1;
  const Proxy proxy("::1", 3128, PasswordCredentials("user", "p@ss"));
  const bool ok = setCurlProxy(handle, proxy) == CURLE_OK &&
                  setCurlProxy(handle, Proxy::NO_PROXY) == CURLE_OK &&
                  curlProxyUrl(proxy) == "http://[::1]:3128";
  curl_easy_cleanup(handle);
  std::cout << (ok ? "the libcurl adapter works\n" : "the libcurl adapter failed\n");
  return ok ? 0 : 1;
}
