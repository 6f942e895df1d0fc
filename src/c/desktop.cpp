// The desktop selector of the C interface.
#include <string>

#include "c/handles.h"
#include "httpproxy/desktop.h"
#include "httpproxy/httpproxy.h"

namespace fh = foundation::httpproxy;

extern "C" {

httpproxy_status httpproxy_desktop_selector_new(const char* name, const httpproxy_selector* pac,
                                                httpproxy_selector** out) {
  if (out == nullptr) return HTTPPROXY_ERROR_INVALID_ARGUMENT;
  return fh::c_api::guarded([&] {
    fh::DesktopOptions options;
    if (name != nullptr) {
      // An empty name would mean "detect" to DesktopOptions; here only NULL does.
      if (*name == '\0') return HTTPPROXY_ERROR_INVALID_ARGUMENT;
      options.name = name;
    }
    if (pac != nullptr) options.pacSelector = pac->selector;
    // A file that cannot be read or is malformed is std::runtime_error: UNAVAILABLE.
    return fh::c_api::handOut(fh::desktopProxySelector(options), out);
  });
}

}  // extern "C"
