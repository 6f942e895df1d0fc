// The selectors of the C interface: each call builds the C++ factory's selector into a handle.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "c/answer.h"
#include "c/handles.h"
#include "httpproxy/httpproxy.h"
#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"
#include "selectors/common_proxy_selector.h"

namespace fh = foundation::httpproxy;
using fh::c_api::guarded;
using fh::c_api::handOut;

extern "C" {

// A NULL reading asks for the library's own one; a name that no reading has makes readingOptions
// throw, which guarded turns into HTTPPROXY_ERROR_INVALID_ARGUMENT. *out is written only once the
// handle exists.
httpproxy_status httpproxy_system_selector_new(const char* reading, httpproxy_selector** out) {
  if (out == nullptr) return HTTPPROXY_ERROR_INVALID_ARGUMENT;
  return guarded([&] {
    std::shared_ptr<fh::ProxySelector> selector =
        fh::systemProxySelector(fh::c_api::readingOptions(reading));
    // Taken before the move below empties selector. The raw pointer stays good because the handle
    // owns the same object; it is null for a selector of another class, which sends
    // httpproxy_select down its other path.
    const auto* stored = dynamic_cast<const fh::CommonProxySelector*>(selector.get());
    const httpproxy_status status = handOut(std::move(selector), out);
    (*out)->stored = stored;
    return status;
  });
}

httpproxy_status httpproxy_this_proxy_selector_new(const char* specification,
                                                   httpproxy_selector** out) {
  if (specification == nullptr || out == nullptr) return HTTPPROXY_ERROR_INVALID_ARGUMENT;
  return guarded([&] {
    std::shared_ptr<fh::ProxySelector> selector;
    // guarded would report a std::runtime_error as unavailable, but here it means a bad
    // specification, so it is caught first. handOut stays outside this inner try.
    try {
      selector = fh::thisProxySelector(fh::Proxy(std::string(specification)));
    } catch (const std::runtime_error&) {
      // The two messages of a specification that names no usable proxy.
      return HTTPPROXY_ERROR_INVALID_ARGUMENT;
    }
    return handOut(std::move(selector), out);
  });
}

httpproxy_status httpproxy_direct_selector_new(httpproxy_selector** out) {
  if (out == nullptr) return HTTPPROXY_ERROR_INVALID_ARGUMENT;
  return guarded([&] { return handOut(fh::directConnectionSelector(), out); });
}

httpproxy_status httpproxy_override_selector_new(const char* (*lookup)(void*, const char*),
                                                 void* context, httpproxy_selector** out) {
  // context may be null and goes to lookup as it is. lookupOf copies the two pointers, not what
  // context points to, so that must stay valid for as long as the selector may call lookup.
  if (lookup == nullptr || out == nullptr) return HTTPPROXY_ERROR_INVALID_ARGUMENT;
  return guarded([&] {
    return handOut(
        fh::environmentVariableOverrideProxySelector(fh::c_api::lookupOf(lookup, context)), out);
  });
}

httpproxy_status httpproxy_composite_selector_new(httpproxy_selector* const* children, size_t count,
                                                  httpproxy_selector** out) {
  // A null array is accepted with a count of 0, which hands the factory an empty vector.
  if (out == nullptr || (children == nullptr && count > 0)) {
    return HTTPPROXY_ERROR_INVALID_ARGUMENT;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (children[i] == nullptr) return HTTPPROXY_ERROR_INVALID_ARGUMENT;
  }
  return guarded([&] {
    std::vector<std::shared_ptr<fh::ProxySelector>> selectors;
    selectors.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      // Copying the shared_ptr shares ownership of the child's selector, so the caller may free
      // the child handles after this call.
      selectors.push_back(children[i]->selector);
    }
    return handOut(fh::compositeProxySelector(std::move(selectors)), out);
  });
}

// Drops the handle's own share: an answer that shares the selector keeps it alive. NULL does
// nothing.
void httpproxy_selector_free(httpproxy_selector* selector) { delete selector; }

httpproxy_status httpproxy_select(const httpproxy_selector* selector, const char* url,
                                  httpproxy_list** out) {
  if (selector == nullptr || url == nullptr || out == nullptr) {
    return HTTPPROXY_ERROR_INVALID_ARGUMENT;
  }
  return guarded([&] {
    // The library's reading answers a list it stores: the answer shares it, and keeps the
    // selector alive for it, instead of copying it and the URL.
    if (selector->stored != nullptr) {
      *out = new httpproxy_list(selector->stored->storedAnswer(url), selector->selector);
    } else {
      *out = new httpproxy_list(selector->selector->select(url));
    }
    return HTTPPROXY_OK;
  });
}

// Refills a list the caller already has, by the same two paths as httpproxy_select, so no new list
// object is made.
httpproxy_status httpproxy_select_into(const httpproxy_selector* selector, const char* url,
                                       httpproxy_list* list) {
  if (selector == nullptr || url == nullptr || list == nullptr) {
    return HTTPPROXY_ERROR_INVALID_ARGUMENT;
  }
  return guarded([&] {
    if (selector->stored != nullptr) {
      list->share(selector->stored->storedAnswer(url), selector->selector);
    } else {
      // The URL is stored first because select() then reads it from the list.
      list->url.assign(url);
      list->take(selector->selector->select(list->url));
    }
    return HTTPPROXY_OK;
  });
}

}  // extern "C"
