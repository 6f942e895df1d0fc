/*
 * Turns the views that splitURL() cuts from a text into owned strings, and its port status into
 * exceptions. parseURL() checks that status before it copies anything, then divides the user part
 * with splitAtFirstColon(). It leaves percent escapes alone; percentDecode() is a separate step
 * for the caller.
 */
#include "parsing/url_components.h"

#include <stdexcept>
#include <utility>

#include "parsing/ascii.h"
#include "parsing/url_split.h"

namespace foundation::httpproxy {

int defaultPortForScheme(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

std::pair<std::string, std::string> splitAtFirstColon(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return {std::string(text), std::string()};
  return {std::string(text.substr(0, colon)), std::string(text.substr(colon + 1))};
}

URLComponents parseURL(std::string_view url) {
  const URLView view = splitURL(url);
  if (view.portStatus == URLView::Port::NotANumber) throw std::invalid_argument("stoi");
  if (view.portStatus == URLView::Port::TooLarge) throw std::out_of_range("stoi");
  URLComponents result;
  result.scheme = view.scheme;
  result.host = view.host;
  result.port = view.port;
  if (view.hasUserInfo) {
    // A password may hold further colons: "alice:a:b" gives "alice" and "a:b".
    auto [username, password] = splitAtFirstColon(view.userInfo);
    result.userInfo.present = true;
    result.userInfo.username = std::move(username);
    result.userInfo.password = std::move(password);
  }
  return result;
}

std::string percentDecode(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie within the text; a "%4" at its end is copied as written.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = ascii::hexValue(text[i + 1]);
      const int low = ascii::hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded += static_cast<char>(high * 16 + low);
        // Skips the two digits, and the loop's own step the '%': "%41" gives 4 * 16 + 1 = 65, 'A'.
        // Decoded bytes are not read again, so "%2541" becomes "%41".
        i += 2;
        continue;
      }
    }
    decoded += text[i];
  }
  return decoded;
}

}  // namespace foundation::httpproxy
