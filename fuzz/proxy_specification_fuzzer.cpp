// Feeds arbitrary bytes to the proxy specification constructor: it yields a Proxy or throws one of
// its documented exceptions, and its messages are exactly the documented prefixes followed by the
// masked text, so they never hold the password.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "httpproxy/proxy.h"
#include "parsing/password_mask.h"
#include "parsing/url_components.h"

using namespace foundation::httpproxy;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// what() is a C string: a message ends at the first NUL of the text it echoes.
std::string asWhat(const std::string& message) { return message.c_str(); }

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  URLComponents parts;
  bool parsed = true;
  try {
    parts = parseURL(text);
  } catch (const std::exception&) {
    parsed = false;
  }
  // A host that would come from inside the password is refused before anything else.
  const bool refused = hostReadFromPassword(text);
  try {
    const Proxy proxy(text);
    check(!refused && parsed && !proxy.hasCredentials());
    check(proxy.getHost() == parts.host && proxy.getPort() == parts.port);
    check(parts.scheme.empty() || parts.scheme == "http" || parts.scheme == "https");
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    std::size_t echoed = 0;  // where the echoed text starts
    const std::string invalid = "Invalid proxy specification ";
    const std::string unsupported = "Unsupported proxy scheme ";
    if (refused) {
      check(message == asWhat(invalid + maskPassword(text)));
      echoed = invalid.size();
    } else if (startsWith(message, unsupported)) {
      check(parsed && parts.scheme != "http" && parts.scheme != "https" && !parts.scheme.empty());
      check(message == asWhat(unsupported + maskPassword(text, 0, parts.scheme.size())));
      echoed = unsupported.size();
    } else {
      check(parsed && (parts.port < 0 || parts.port > 65535));
      check(message == asWhat(invalid + maskPassword(text)));
      echoed = invalid.size();
    }
    // The password as the parser sees it never shows, unless it also stands outside the masked
    // stretch of the text.
    const std::string& password = parts.userInfo.password;
    const std::string outside = maskPassword(text);
    if (password.size() >= 4 && outside.find(password) == std::string::npos) {
      check(message.find(password, echoed) == std::string::npos);
    }
  } catch (const std::invalid_argument& e) {
    check(!refused && !parsed && std::string(e.what()) == "stoi");
  } catch (const std::out_of_range& e) {
    check(!refused && !parsed && std::string(e.what()) == "stoi");
  }
  return 0;
}
