// An answer of the C interface: the C++ list, taken over, and what its accessors point into.
#ifndef HTTPPROXY_SRC_C_ANSWER_H
#define HTTPPROXY_SRC_C_ANSWER_H

#include <string>
#include <vector>

#include "httpproxy/httpproxy.h"
#include "httpproxy/proxy.h"

struct httpproxy_list {
  // An empty answer.
  httpproxy_list() = default;
  // Takes `answer` over; copies out the credentials and the shown hosts, which the C++ list gives
  // only as new strings. Throws std::bad_alloc.
  explicit httpproxy_list(foundation::httpproxy::ProxyList&& answer);
  // The same in place of the answer held. Strong guarantee: if it throws, nothing changed.
  void take(foundation::httpproxy::ProxyList&& answer);

  foundation::httpproxy::ProxyList entries;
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
