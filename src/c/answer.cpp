/*
 * Backs the C accessors for a list of proxies. A list either owns its entries or points at ones
 * stored in a selector that it keeps alive; the accessors read both through one pointer. Strings
 * that cannot be read in place are copied out when the answer is set, so the accessors hand out
 * pointers without allocating. Those pointers last until the list takes another answer or is
 * freed, whereas the text and URL calls build separate memory for the caller.
 */
#include "c/answer.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "c/handles.h"
#include "diagnostics/text.h"
#include "model/proxy_access.h"

using foundation::httpproxy::Proxy;
using foundation::httpproxy::ProxyAccess;
using foundation::httpproxy::ProxyList;
using foundation::httpproxy::shownHost;

namespace {

// Whether the accessors can read every entry of `entries` in place: none has credentials or a
// host holding '@'.
bool plain(const ProxyList& entries) noexcept {
  for (const Proxy& proxy : entries) {
    const std::string& host = ProxyAccess::host(proxy);
    // Must test for the same two conditions that textsOf() handles, or an accessor would miss a
    // text it needs.
    if (proxy.hasCredentials() || std::memchr(host.data(), '@', host.size()) != nullptr) {
      return false;
    }
  }
  return true;
}

// The texts of `entries`, which are not plain(); out of line, as nearly every answer needs none.
[[gnu::noinline]] std::vector<httpproxy_list::Texts> textsOf(const ProxyList& entries) {
  std::vector<httpproxy_list::Texts> texts;
  texts.reserve(entries.size());
  for (const Proxy& proxy : entries) {
    // An entry that needs no text still gets an element, so that texts[i] always belongs to entry
    // i.
    httpproxy_list::Texts& entry = texts.emplace_back();
    if (ProxyAccess::host(proxy).find('@') != std::string::npos) {
      entry.hostShown = true;
      entry.host = shownHost(proxy);
    }
    if (const auto* credentials = proxy.getCredentials()) {
      entry.hasCredentials = true;
      entry.username = credentials->getUsername();
      entry.password = credentials->getPassword();
    }
  }
  return texts;
}

}  // namespace

httpproxy_list::httpproxy_list(ProxyList&& answer) : owned(std::move(answer)) {
  // Reads `owned`, since `answer` has been moved from by now.
  if (!plain(owned)) texts = textsOf(owned);
}

httpproxy_list::httpproxy_list(const ProxyList& stored,
                               const std::shared_ptr<foundation::httpproxy::ProxySelector>& by)
    : entries(&stored), keeper(by) {
  if (!plain(stored)) texts = textsOf(stored);
}

void httpproxy_list::take(ProxyList&& answer) {
  // Copying the texts is the step that can throw, so it goes into a local before any member
  // changes.
  std::vector<Texts> taken;
  if (!plain(answer)) taken = textsOf(answer);
  owned = std::move(answer);
  entries = &owned;
  // Released only after `entries` points elsewhere, as this may destroy the selector holding the
  // former list.
  keeper.reset();
  texts = std::move(taken);
}

void httpproxy_list::share(const ProxyList& stored,
                           const std::shared_ptr<foundation::httpproxy::ProxySelector>& by) {
  std::vector<Texts> taken;
  if (!plain(stored)) taken = textsOf(stored);
  entries = &stored;
  keeper = by;
  // Drops the former owned answer, which nothing points at once `entries` has moved on.
  owned = ProxyList();
  texts = std::move(taken);
}

namespace {

bool inside(const httpproxy_list* list, std::size_t index) noexcept {
  return list != nullptr && index < list->entries->size();
}

}  // namespace

extern "C" {

size_t httpproxy_list_size(const httpproxy_list* list) {
  return list == nullptr ? 0 : list->entries->size();
}

int httpproxy_list_is_direct(const httpproxy_list* list, size_t index) {
  // Credentials take no part in this comparison: an empty host with port 0 counts as direct even
  // with a user name.
  return inside(list, index) && (*list->entries)[index] == Proxy::NO_PROXY ? 1 : 0;
}

const char* httpproxy_list_host(const httpproxy_list* list, size_t index) {
  if (!inside(list, index)) return nullptr;
  if (!list->texts.empty() && list->texts[index].hostShown) return list->texts[index].host.c_str();
  // A direct entry yields "" here, while NULL means there is no such entry.
  return ProxyAccess::host((*list->entries)[index]).c_str();
}

unsigned httpproxy_list_port(const httpproxy_list* list, size_t index) {
  // 0 is also the port of a direct entry, so it does not by itself tell a bad index.
  return inside(list, index) ? (*list->entries)[index].getPort() : 0u;
}

const char* httpproxy_list_username(const httpproxy_list* list, size_t index) {
  // NULL means no credentials; an empty user name comes back as "".
  if (!inside(list, index) || list->texts.empty() || !list->texts[index].hasCredentials) {
    return nullptr;
  }
  return list->texts[index].username.c_str();
}

const char* httpproxy_list_password(const httpproxy_list* list, size_t index) {
  if (!inside(list, index) || list->texts.empty() || !list->texts[index].hasCredentials) {
    return nullptr;
  }
  return list->texts[index].password.c_str();
}

char* httpproxy_list_text(const httpproxy_list* list) {
  if (list == nullptr) return nullptr;
  try {
    namespace diagnostics = foundation::httpproxy::diagnostics;
    return foundation::httpproxy::c_api::newText(
        diagnostics::oneLine(diagnostics::answerText(*list->entries)));
  } catch (...) {
    return nullptr;
  }
}

httpproxy_status httpproxy_list_urls(const httpproxy_list* list, char*** out) {
  if (list == nullptr || out == nullptr) return HTTPPROXY_ERROR_INVALID_ARGUMENT;
  return foundation::httpproxy::c_api::guarded([&] {
    namespace diagnostics = foundation::httpproxy::diagnostics;
    std::string urls;  // each URL and its NUL, one after the other
    for (const Proxy& proxy : *list->entries) {
      urls += proxy == Proxy::NO_PROXY
                  ? std::string("direct://")
                  : "http://" + diagnostics::oneLine(diagnostics::proxyAddress(proxy));
      urls += '\0';
    }
    // One block: the pointers, then the texts they point at.
    const std::size_t pointers = (list->entries->size() + 1) * sizeof(char*);
    // With 8-byte pointers, two direct entries take 3 * 8 = 24 bytes of pointers and 2 * 10 of
    // text, the texts starting at offsets 24 and 34.
    char* block = new char[pointers + urls.size()];
    char* text = block + pointers;
    std::memcpy(text, urls.data(), urls.size());
    char** array = reinterpret_cast<char**>(block);
    // Runs one step past the last entry to write the NULL that ends the array; an empty list gets
    // that NULL alone.
    for (std::size_t i = 0; i <= list->entries->size(); ++i) {
      new (block + i * sizeof(char*)) char*(i < list->entries->size() ? text : nullptr);
      if (i < list->entries->size()) text += std::strlen(text) + 1;
    }
    *out = array;
    return HTTPPROXY_OK;
  });
}

httpproxy_status httpproxy_list_new(httpproxy_list** out) {
  if (out == nullptr) return HTTPPROXY_ERROR_INVALID_ARGUMENT;
  return foundation::httpproxy::c_api::guarded([&] {
    *out = new httpproxy_list();
    return HTTPPROXY_OK;
  });
}

// Accepts NULL, and lets go of the selector if the answer was shared.
void httpproxy_list_free(httpproxy_list* list) { delete list; }

}  // extern "C"
