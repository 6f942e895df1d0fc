// httpproxy_pac_selector_new(): the PAC selector of the C interface, in the PAC library beside
// pacProxySelector(). Its handle is the core's (c/handles.h), which httpproxy_select() and
// httpproxy_selector_free() take.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "c/handles.h"
#include "httpproxy/httpproxy.h"
#include "httpproxy/pac.h"

namespace fh = foundation::httpproxy;

namespace {

// The size of httpproxy_pac_options in 1.3.0, its first release: the least a program may pass.
constexpr std::size_t kFirstOptionsSize = sizeof(httpproxy_pac_options);

// Null pointers in `given` leave the C++ default of that option in place; the numbers and flags
// are taken as they are, zero included.
fh::PacOptions pacOptionsOf(const httpproxy_pac_options& given) {
  fh::PacOptions options;
  options.timeout = std::chrono::milliseconds(given.timeout_ms);
  options.directOnFailure = given.direct_on_failure != 0;
  options.nameLookups = given.name_lookups != 0;
  options.maxLookups = given.max_lookups;
  options.memoryLimit = given.memory_limit;
  if (given.my_ip_address != nullptr) options.myIpAddress = given.my_ip_address;
  if (given.helper_path != nullptr) options.helperPath = given.helper_path;
  if (given.resolve != nullptr) {
    // The function pointer and its context are captured by value, not the options struct. The
    // caller's context must therefore stay usable for as long as the resolver may be called.
    options.resolver = [resolve = given.resolve,
                        context = given.resolve_context](const std::string& name) {
      std::vector<std::string> addresses;
      const char* found = resolve(context, name.c_str());
      if (found == nullptr) return addresses;
      for (std::string_view rest = found; !rest.empty();) {
        const std::size_t end = std::min(rest.find(';'), rest.size());
        if (end > 0) addresses.emplace_back(rest.substr(0, end));
        // The clamp matters for the last item, where `end + 1` would pass the end of the view,
        // which remove_prefix() does not allow.
        rest.remove_prefix(std::min(end + 1, rest.size()));
      }
      return addresses;
    };
  }
  return options;
}

}  // namespace

extern "C" {

void httpproxy_pac_options_init(httpproxy_pac_options* options) {
  if (options == nullptr) return;
  const fh::PacOptions defaults;
  *options = httpproxy_pac_options{};
  // httpproxy_pac_selector_new() refuses a smaller size, so a struct that is filled by hand must
  // set this field too.
  options->size = sizeof(httpproxy_pac_options);
  options->timeout_ms = static_cast<unsigned long>(defaults.timeout.count());
  options->direct_on_failure = defaults.directOnFailure ? 1 : 0;
  options->name_lookups = defaults.nameLookups ? 1 : 0;
  options->max_lookups = defaults.maxLookups;
  options->memory_limit = defaults.memoryLimit;
}

httpproxy_status httpproxy_pac_selector_new(const char* script, size_t length,
                                            const httpproxy_pac_options* options,
                                            httpproxy_selector** out, char** error_text) {
  // Cleared before the first return, so the caller can test the pointer after any failure, bad
  // arguments included.
  if (error_text != nullptr) *error_text = nullptr;
  if (script == nullptr || out == nullptr) return HTTPPROXY_ERROR_INVALID_ARGUMENT;
  if (options != nullptr && options->size < kFirstOptionsSize) {
    return HTTPPROXY_ERROR_INVALID_ARGUMENT;
  }
  // Declared outside the lambda so that the message outlives the exception, which ends inside
  // guarded().
  std::string failure;
  const httpproxy_status status = fh::c_api::guarded([&] {
    httpproxy_pac_options defaults;
    httpproxy_pac_options_init(&defaults);
    const fh::PacOptions chosen = pacOptionsOf(options != nullptr ? *options : defaults);
    try {
      // Built from pointer and length, so the script needs no terminating NUL and may contain such
      // bytes.
      return fh::c_api::handOut(fh::pacProxySelector(std::string(script, length), chosen), out);
    } catch (const std::invalid_argument& refused) {
      failure = refused.what();
      // Only the message is kept here; the exception goes on, so that guarded() still chooses the
      // status.
      throw;
    } catch (const std::runtime_error& unavailable) {
      failure = unavailable.what();
      throw;
    }
  });
  if (!failure.empty() && error_text != nullptr && status != HTTPPROXY_ERROR_NO_MEMORY) {
    try {
      *error_text = fh::c_api::newText(failure);
    } catch (const std::bad_alloc&) {
      // The message itself could not be allocated, so this status replaces the original one and
      // `*error_text` stays null.
      return HTTPPROXY_ERROR_NO_MEMORY;
    }
  }
  return status;
}

}  // extern "C"
