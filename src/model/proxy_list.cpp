/*
 * Keeps proxies in order in a vector, with read-only access, comparison, appending and printing.
 * Iterators are constant even on a mutable list, so entries are changed through the list's own
 * calls. An empty list prints as "NONE", which differs from a list holding NO_PROXY, printed as
 * "DIRECT".
 */
#include <algorithm>
#include <cstddef>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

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

// Unchecked: `index` must be below size(). at() is the call that throws for a bad index.
const Proxy& ProxyList::operator[](std::size_t index) const noexcept { return entries[index]; }

const Proxy& ProxyList::at(std::size_t index) const {
  if (index >= entries.size()) {
    throw std::out_of_range("ProxyList::at: index " + std::to_string(index) + " of a list of " +
                            std::to_string(entries.size()));
  }
  return entries[index];
}

// Stricter than comparing the proxies alone: order counts, and so do user names and passwords,
// which Proxy's own operator ignores.
bool ProxyList::operator==(const ProxyList& other) const {
  if (entries.size() != other.entries.size()) return false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Proxy& one = entries[i];
    const Proxy& same = other.entries[i];
    if (one != same) return false;
    const ProxyCredentials* a = one.getCredentials();
    const ProxyCredentials* b = same.getCredentials();
    // One side with credentials and the other without is a difference; past this line both
    // pointers are null or both are set.
    if ((a == nullptr) != (b == nullptr)) return false;
    if (a != nullptr &&
        (a->getUsername() != b->getUsername() || a->getPassword() != b->getPassword())) {
      return false;
    }
  }
  return true;
}

bool ProxyList::operator!=(const ProxyList& other) const { return !(*this == other); }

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
    // At least doubling keeps repeated small appends from copying the whole list each time: with
    // capacity 4 and 4 entries, adding 1 reserves 8, while adding 10 reserves 14.
    grown.reserve(std::max(needed, 2 * entries.capacity()));
    grown.insert(grown.end(), entries.begin(), entries.end());
    for (std::size_t i = 0; i < count; ++i) grown.push_back(other.entries[i]);
    entries.swap(grown);
    return;
  }
  try {
    // The capacity is already enough, so push_back does not move the entries, and
    // `other.entries[i]` stays valid when both lists are the same. `count` was taken beforehand,
    // so appending a list to itself ends after doubling it.
    for (std::size_t i = 0; i < count; ++i) entries.push_back(other.entries[i]);
  } catch (...) {
    // A copy failed part way: the entries added so far are dropped, which restores the old list
    // before the exception goes on.
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(oldSize), entries.end());
    throw;
  }
}

std::ostream& operator<<(std::ostream& out, const ProxyList& list) {
  if (list.empty()) return out << "NONE";
  const char* separator = "";
  for (const Proxy& proxy : list) {
    out << separator;
    separator = "; ";
    if (proxy == Proxy::NO_PROXY) {
      out << "DIRECT";
      continue;
    }
    out << "PROXY " << shownHost(proxy) << ':' << proxy.getPort();
  }
  return out;
}

}  // namespace foundation::httpproxy
