// The library's lenient parser for URL-shaped text: scheme, user information, host and port.
#ifndef HTTPPROXY_SRC_PARSING_URL_COMPONENTS_H
#define HTTPPROXY_SRC_PARSING_URL_COMPONENTS_H

#include <string>
#include <string_view>
#include <utility>

#include "parsing/url_split.h"

namespace foundation::httpproxy {

struct URLUserInfo {
  bool present = false;  // the authority held an '@'
  std::string username;
  std::string password;
};

struct URLComponents {
  std::string scheme;  // text before the first "://", as written
  std::string host;    // as written; a bracketed literal keeps its brackets
  int port = -1;       // explicit port, else the scheme's default, else -1; never range-checked
  URLUserInfo userInfo;
};

// Splits `url` into its components; path, query and fragment are dropped. Nothing is
// normalised or decoded, and a missing part keeps its initial value. Only the port conversion
// fails: std::invalid_argument("stoi") when no digits stand after the port colon,
// std::out_of_range("stoi") when the number does not fit an int.
URLComponents parseURL(std::string_view url);

// 80 for "http", 443 for "https", 21 for "ftp" (compared exactly), -1 for anything else.
int defaultPortForScheme(std::string_view scheme);

// The text before the first ':' (all of it when there is none) and the text after it.
std::pair<std::string, std::string> splitAtFirstColon(std::string_view text);

// `text` with every '%' followed by two hex digits replaced by the byte they name; any other '%'
// stays as written.
std::string percentDecode(std::string_view text);

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_PARSING_URL_COMPONENTS_H
