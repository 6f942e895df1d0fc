// An answer of the C interface: the C++ list, taken over or shared with the selector that stores
// it, and what its accessors point into.
#ifndef HTTPPROXY_SRC_C_ANSWER_H
#define HTTPPROXY_SRC_C_ANSWER_H

#include <memory>
#include <string>
#include <vector>

#include "httpproxy/httpproxy.h"
#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"

struct httpproxy_list {
  // An empty answer.
  httpproxy_list() = default;
  // Takes `answer` over; copies out the credentials and the shown hosts, which the C++ list gives
  // only as new strings. Throws std::bad_alloc.
  explicit httpproxy_list(foundation::httpproxy::ProxyList&& answer);
  // Shares `stored`, a list that `by` keeps alive and that never changes, instead of a copy.
  // Throws std::bad_alloc.
  httpproxy_list(const foundation::httpproxy::ProxyList& stored,
                 const std::shared_ptr<foundation::httpproxy::ProxySelector>& by);
  // Accessors point into it.
  httpproxy_list(const httpproxy_list&) = delete;
  httpproxy_list& operator=(const httpproxy_list&) = delete;
  // The same in place of the answer held. Strong guarantee: if they throw, nothing changed.
  void take(foundation::httpproxy::ProxyList&& answer);
  void share(const foundation::httpproxy::ProxyList& stored,
             const std::shared_ptr<foundation::httpproxy::ProxySelector>& by);

  // What the accessors read: `owned`, or a stored list that `keeper` keeps alive.
  const foundation::httpproxy::ProxyList* entries = &owned;
  foundation::httpproxy::ProxyList owned;
  std::shared_ptr<const void> keeper;
  // One per entry, but empty where no entry has credentials or a host holding '@', as nearly
  // every answer. A host is read in place unless it holds '@'.
  struct Texts {
    bool hostShown = false;  // `host` is the entry's host as shownHost() shows it
    std::string host;
    bool hasCredentials = false;
    std::string username;
    std::string password;
  };
  std::vector<Texts> texts;
  // The URL that httpproxy_select_into() asks for, as the C++ call takes it: kept with the list,
  // so that its room serves every call.
  std::string url;
};

#endif  // HTTPPROXY_SRC_C_ANSWER_H
