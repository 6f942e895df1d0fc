#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include "httpproxy/proxy.h"

namespace foundation::httpproxy {

ProxyList::ProxyList() = default;

ProxyList::ProxyList(std::initializer_list<Proxy> proxies) : entries(proxies) {}

ProxyList::ProxyList(Proxy proxy) : entries(1, proxy) {}

ProxyList::const_iterator ProxyList::cbegin() const noexcept { return entries.cbegin(); }

ProxyList::const_iterator ProxyList::cend() const noexcept { return entries.cend(); }

ProxyList::const_iterator ProxyList::begin() const noexcept { return entries.cbegin(); }

ProxyList::const_iterator ProxyList::end() const noexcept { return entries.cend(); }

bool ProxyList::empty() const noexcept { return entries.empty(); }

std::size_t ProxyList::size() const noexcept { return entries.size(); }

const Proxy& ProxyList::front() const {
  if (entries.empty()) throw std::out_of_range("ProxyList::front on an empty list");
  return entries.front();
}

void ProxyList::append(const Proxy& proxy) { entries.push_back(proxy); }

void ProxyList::append(const ProxyList& other) {
  // Copy by index: `other` may be this very list.
  const std::size_t count = other.entries.size();
  if (count == 0) return;
  const std::size_t oldSize = entries.size();
  const std::size_t needed = oldSize + count;
  if (needed > entries.capacity()) {
    // Growing: everything is copied into new storage, which replaces the old only once complete,
    // so a failed copy leaves the entries where they were and references to them valid.
    std::vector<Proxy> grown;
    grown.reserve(std::max(needed, 2 * entries.capacity()));
    grown.insert(grown.end(), entries.begin(), entries.end());
    for (std::size_t i = 0; i < count; ++i) grown.push_back(other.entries[i]);
    entries.swap(grown);
    return;
  }
  try {
    for (std::size_t i = 0; i < count; ++i) entries.push_back(other.entries[i]);
  } catch (...) {
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(oldSize), entries.end());
    throw;
  }
}

}  // namespace foundation::httpproxy
