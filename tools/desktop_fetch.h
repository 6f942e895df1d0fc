// Fetching a PAC script that the desktop's settings name by an http or https URL, for --desktop.
#ifndef HTTPPROXY_TOOLS_DESKTOP_FETCH_H
#define HTTPPROXY_TOOLS_DESKTOP_FETCH_H

#include <optional>
#include <string>

namespace foundation::httpproxy::tool {

// The body of `url`, fetched directly (never through a proxy) with libcurl: http and https only,
// redirects among them, at most `most` bytes, within `seconds`. nullopt with `why` set when it
// fails, or when the command was built without libcurl.
std::optional<std::string> fetchScript(const std::string& url, std::size_t most, long seconds,
                                       std::string* why);

}  // namespace foundation::httpproxy::tool

#endif  // HTTPPROXY_TOOLS_DESKTOP_FETCH_H
