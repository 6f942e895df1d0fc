// The calls of the C interface that hold no selector or answer.
#include <cstring>
#include <type_traits>

#include "httpproxy/httpproxy.h"
#include "httpproxy/version.h"

extern "C" {

const char* httpproxy_status_text(httpproxy_status status) {
  // A C program may pass any number; in C++ a value outside the enum's may not even be read as
  // one, so its bytes are read as the enum's underlying type.
  std::underlying_type_t<httpproxy_status> value;
  static_assert(sizeof value == sizeof status);
  std::memcpy(&value, &status, sizeof value);
  switch (value) {
    case HTTPPROXY_OK:
      return "success";
    case HTTPPROXY_ERROR_INVALID_ARGUMENT:
      return "invalid argument";
    case HTTPPROXY_ERROR_NO_MEMORY:
      return "out of memory";
    case HTTPPROXY_ERROR_UNAVAILABLE:
      return "unavailable";
  }
  return "unknown status";
}

const char* httpproxy_version(void) { return HTTPPROXY_VERSION_STRING; }

// Every text and array of this interface is one block from operator new[].
void httpproxy_free(void* text) { delete[] static_cast<char*>(text); }

}  // extern "C"
