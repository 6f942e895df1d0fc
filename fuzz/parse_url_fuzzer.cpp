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

using namespace foundation::httpproxy;

namespace {

// The splitting rules, one at a time and without shortcuts.
URLView model(std::string_view url) {
  URLView view;
  std::size_t start = 0;
  const std::size_t separator = url.find("://");
  if (separator != std::string_view::npos) {
    view.scheme = url.substr(0, separator);
    view.port = defaultPortForScheme(view.scheme);
    start = separator + 3;
  }
  std::size_t end = url.find_first_of("/?#", start);
  if (end == std::string_view::npos) end = url.size();
  if (end == start) return view;
  std::size_t hostStart = start;
  const std::size_t at = url.substr(start, end - start).find('@');
  if (at != std::string_view::npos) {
    view.hasUserInfo = true;
    view.userInfo = url.substr(start, at);
    hostStart = start + at + 1;
  }
  std::size_t hostEnd;
  if (hostStart < end && url[hostStart] == '[') {
    const std::size_t close = url.find(']', hostStart);
    hostEnd = close == std::string_view::npos || close >= end ? hostStart : close + 1;
  } else {
    const std::size_t colon = url.find(':', hostStart);
    hostEnd = colon == std::string_view::npos || colon >= end ? end : colon;
  }
  view.host = url.substr(hostStart, hostEnd - hostStart);
  const std::string_view rest = url.substr(hostEnd, end - hostEnd);
  if (!rest.empty() && rest.front() == ':') {
    try {
      view.port = std::stoi(std::string(rest.substr(1)));
      view.portStatus = URLView::Port::Given;
    } catch (const std::invalid_argument&) {
      view.portStatus = URLView::Port::NotANumber;
    } catch (const std::out_of_range&) {
      view.portStatus = URLView::Port::TooLarge;
    }
  }
  return view;
}

bool same(const URLView& a, const URLView& b) {
  // Views are compared by where they point, not only by what they hold.
  const auto sameView = [](std::string_view x, std::string_view y) {
    return x.data() == y.data() && x.size() == y.size();
  };
  const bool portsAgree =
      a.portStatus != URLView::Port::None && a.portStatus != URLView::Port::Given
          ? true
          : a.port == b.port;
  return sameView(a.scheme, b.scheme) && a.hasUserInfo == b.hasUserInfo &&
         sameView(a.userInfo, b.userInfo) && sameView(a.host, b.host) &&
         a.portStatus == b.portStatus && portsAgree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (!same(splitURL(text), model(text))) std::abort();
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
