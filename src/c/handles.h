// What the C interface's handles hold, and how its calls keep every exception on this side. The
// PAC library builds selector handles too, from this header alone: a handle is created there and
// freed here, so it must hold nothing but what both libraries share, the public C++ types (and a
// pointer that only this library sets, null in the PAC library's handles).
#ifndef HTTPPROXY_SRC_C_HANDLES_H
#define HTTPPROXY_SRC_C_HANDLES_H

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "httpproxy/httpproxy.h"
#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"

namespace foundation::httpproxy {
class CommonProxySelector;
}

struct httpproxy_selector {
  std::shared_ptr<foundation::httpproxy::ProxySelector> selector;
  // `selector` itself where it is the library's own reading, whose answers are stored lists that
  // the C answers share; null otherwise, and always from the PAC library.
  const foundation::httpproxy::CommonProxySelector* stored = nullptr;
};

namespace foundation::httpproxy::c_api {

// Runs `body`, which returns a status, and turns what it throws into one: the resource
// exceptions are HTTPPROXY_ERROR_NO_MEMORY, a refused argument HTTPPROXY_ERROR_INVALID_ARGUMENT,
// anything else HTTPPROXY_ERROR_UNAVAILABLE (std::runtime_error is the library's "cannot be
// had", as a PAC helper that cannot start).
template <typename Body>
httpproxy_status guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return HTTPPROXY_ERROR_NO_MEMORY;
  } catch (const std::length_error&) {
    return HTTPPROXY_ERROR_NO_MEMORY;
  } catch (const std::invalid_argument&) {
    return HTTPPROXY_ERROR_INVALID_ARGUMENT;
  } catch (const std::out_of_range&) {
    return HTTPPROXY_ERROR_INVALID_ARGUMENT;
  } catch (...) {
    return HTTPPROXY_ERROR_UNAVAILABLE;
  }
}

// A copy of `text` that httpproxy_free() frees: operator new[], so that the allocation-failure
// sweep reaches it as every other allocation of the library.
inline char* newText(std::string_view text) {
  char* copy = new char[text.size() + 1];
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

// Stores `selector` in a new handle at *out.
inline httpproxy_status handOut(std::shared_ptr<ProxySelector> selector, httpproxy_selector** out) {
  *out = new httpproxy_selector{std::move(selector)};
  return HTTPPROXY_OK;
}

// The override lookup of the C interface as the C++ factories take it: NULL is unset, "".
inline EnvironmentLookup lookupOf(const char* (*lookup)(void*, const char*), void* context) {
  return [lookup, context](const std::string& name) {
    const char* value = lookup(context, name.c_str());
    return value ? std::string(value) : std::string();
  };
}

// The options that a reading's name stands for, as the command's --reading takes it; NULL is the
// library's own reading. Throws std::invalid_argument for a name or version no reading has.
inline SystemProxyOptions readingOptions(const char* reading) {
  return reading == nullptr ? SystemProxyOptions{} : systemProxyOptionsNamed(reading);
}

}  // namespace foundation::httpproxy::c_api

#endif  // HTTPPROXY_SRC_C_HANDLES_H
