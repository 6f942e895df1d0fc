// Feeds arbitrary bytes to the URL parser and the proxy specification constructor, and checks
// what must hold for every input. The splitter, which takes shortcuts (words, SIMD blocks, a
// fast path for plain hosts and ports), must give exactly what a plain model of its rules gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include "httpproxy/proxy.h"
#include "parsing/password_mask.h"
#include "parsing/url_components.h"
#include "parsing/url_split_model.h"

using namespace foundation::httpproxy;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!sameSplit(splitURL(text), splitModel(text))) std::abort();
  try {
    const URLComponents parts = parseURL(text);
    // Every field is a slice of the input.
    if (parts.scheme.size() + parts.host.size() > text.size()) std::abort();
    if (text.find(parts.host) == std::string::npos) std::abort();
    if (!parts.userInfo.present &&
        !(parts.userInfo.username.empty() && parts.userInfo.password.empty())) {
      std::abort();
    }
  } catch (const std::invalid_argument&) {
  } catch (const std::out_of_range&) {
  }
  try {
    const Proxy proxy(text);
    if (proxy.hasCredentials()) std::abort();
  } catch (const std::runtime_error& e) {
    // A password never reaches the echoed text (unless it also stands elsewhere in the input). A
    // value whose host would come from its password is refused before its port is converted.
    URLComponents parts;
    try {
      parts = parseURL(text);
    } catch (const std::exception&) {
      return 0;
    }
    const std::string& password = parts.userInfo.password;
    std::string echoed = e.what();
    for (const std::string prefix : {"Invalid proxy specification ", "Unsupported proxy scheme "}) {
      if (echoed.rfind(prefix, 0) == 0) echoed.erase(0, prefix.size());
    }
    if (password.size() > 3 && echoed.find(password) != std::string::npos &&
        maskPassword(text).find(password) == std::string::npos) {
      std::abort();
    }
  } catch (const std::invalid_argument&) {
  } catch (const std::out_of_range&) {
  }
  (void)percentDecode(text);
  return 0;
}
