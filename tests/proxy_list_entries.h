// Test helper: a list's entries as a vector, so that whole answers compare and print at once.
#ifndef HTTPPROXY_TESTS_PROXY_LIST_ENTRIES_H
#define HTTPPROXY_TESTS_PROXY_LIST_ENTRIES_H

#include <vector>

#include "httpproxy/proxy.h"

namespace foundation::httpproxy {

inline std::vector<Proxy> entriesOf(const ProxyList& list) { return {list.begin(), list.end()}; }

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_TESTS_PROXY_LIST_ENTRIES_H
