// The URL splitting rules written one at a time, without shortcuts: the reference that the split's
// fast paths (words, SIMD blocks, the inline common shape) are checked against, by the unit tests
// and by the fuzz target.
#ifndef HTTPPROXY_TESTS_PARSING_URL_SPLIT_MODEL_H
#define HTTPPROXY_TESTS_PARSING_URL_SPLIT_MODEL_H

#include <stdexcept>
#include <string>
#include <string_view>

#include "parsing/url_components.h"
#include "parsing/url_split.h"

namespace foundation::httpproxy {

// The splitting rules, one at a time and without shortcuts.
inline URLView splitModel(std::string_view url) {
  URLView view;
  std::size_t start = 0;
  const std::size_t separator = url.find("://");
  if (separator != std::string_view::npos) {
    view.scheme = url.substr(0, separator);
    view.port = defaultPortForScheme(view.scheme);
    view.webScheme = view.scheme == "http" || view.scheme == "https";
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

// Whether two splits of the same text agree: views by where they point, not only by what they
// hold; the port's value only where it was read.
inline bool sameSplit(const URLView& a, const URLView& b) {
  const auto sameView = [](std::string_view x, std::string_view y) {
    return x.data() == y.data() && x.size() == y.size();
  };
  const bool portsAgree =
      a.portStatus != URLView::Port::None && a.portStatus != URLView::Port::Given
          ? true
          : a.port == b.port;
  return sameView(a.scheme, b.scheme) && a.webScheme == b.webScheme &&
         a.hasUserInfo == b.hasUserInfo && sameView(a.userInfo, b.userInfo) &&
         sameView(a.host, b.host) && a.portStatus == b.portStatus && portsAgree;
}

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_TESTS_PARSING_URL_SPLIT_MODEL_H
