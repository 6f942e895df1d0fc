/*
 * Fails every fetch with a fixed reason, which callers handle like any failed download.
 */
#include "desktop_fetch.h"

namespace foundation::httpproxy::tool {

std::optional<std::string> fetchScript(const std::string&, std::size_t, long, std::string* why) {
  *why = "this httpproxy was built without libcurl, so it fetches nothing";
  return std::nullopt;
}

}  // namespace foundation::httpproxy::tool
