#include "readings/address_index.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace foundation::httpproxy::readings {

AddressIndex::Key AddressIndex::keyOf(const std::array<std::uint8_t, 16>& bytes) noexcept {
  Key key{0, 0};
  for (std::size_t i = 0; i < 8; ++i) key.first = key.first << 8 | bytes[i];
  for (std::size_t i = 8; i < 16; ++i) key.second = key.second << 8 | bytes[i];
  return key;
}

AddressIndex::Key AddressIndex::masked(const IpAddress& address, bool v4, int bits) noexcept {
  // An IPv4 range compares the last four bytes, as IpRange::contains() does.
  const Key key = keyOf(address.bytes);
  const auto maskOf = [](int kept) {  // the top `kept` of 64 bits, `kept` clamped to 0..64
    if (kept <= 0) return std::uint64_t{0};
    if (kept >= 64) return ~std::uint64_t{0};
    return ~std::uint64_t{0} << (64 - kept);
  };
  if (v4) return {0, key.second & 0xFFFFFFFFu & maskOf(bits + 32)};
  return {key.first & maskOf(bits), key.second & maskOf(bits - 64)};
}

std::string heldRangeText(const IpRange& range) {
  IpAddress base;
  // An IPv4 range keeps the last four bytes alone, in the IPv4-mapped form.
  const std::size_t first = range.v4 ? 12 : 0;
  if (range.v4) base.bytes[10] = base.bytes[11] = 0xff;
  int bits = range.bits;
  for (std::size_t i = first; i < 16 && bits > 0; ++i, bits -= 8) {
    const auto mask = static_cast<std::uint8_t>(bits >= 8 ? 0xff : 0xff << (8 - bits));
    base.bytes[i] = static_cast<std::uint8_t>(range.base.bytes[i] & mask);
  }
  std::string text = formatAddress(base);
  if (range.bits != (range.v4 ? 32 : 128)) text += "/" + std::to_string(range.bits);
  return text;
}

std::string heldAddressText(const IpAddress& address, std::string_view port) {
  const std::string text = formatAddress(address);
  if (port.empty()) return text;
  return (address.isV4() ? text : "[" + text + "]") + ":" + std::string(port);
}

IpAddress AddressIndex::addressOf(const Key& key) noexcept {
  IpAddress address;
  for (std::size_t i = 0; i < 8; ++i) {
    address.bytes[i] = static_cast<std::uint8_t>(key.first >> (8 * (7 - i)));
    address.bytes[8 + i] = static_cast<std::uint8_t>(key.second >> (8 * (7 - i)));
  }
  return address;
}

namespace {

// Items ordered by their keys, stably, by a least-significant-digit radix sort over the bytes
// in which the keys differ: the bases of a range list share most of their bytes (those of IPv4
// ranges their first twelve, those of IPv6 /48 ranges their last ten), which a comparison sort
// compares again at every step.
template <typename Item, typename KeyOf>
void sortByKey(std::vector<Item>& items, KeyOf keyOf) {
  if (items.size() < 2) return;
  const auto first = keyOf(items.front());
  std::uint64_t differingHigh = 0;
  std::uint64_t differingLow = 0;
  for (const Item& item : items) {
    const auto key = keyOf(item);
    differingHigh |= key.first ^ first.first;
    differingLow |= key.second ^ first.second;
  }
  std::vector<Item> scratch(items.size());
  for (unsigned byte = 0; byte < 16; ++byte) {
    const bool low = byte < 8;
    const unsigned shift = 8 * (byte % 8);
    if (((low ? differingLow : differingHigh) >> shift & 0xff) == 0) continue;
    const auto digit = [&](const Item& item) {
      const auto key = keyOf(item);
      return static_cast<std::size_t>((low ? key.second : key.first) >> shift & 0xff);
    };
    std::array<std::size_t, 256> starts{};
    for (const Item& item : items) ++starts[digit(item)];
    std::size_t next = 0;
    for (std::size_t& start : starts) next += std::exchange(start, next);
    for (Item& item : items) scratch[starts[digit(item)]++] = std::move(item);
    items.swap(scratch);
  }
}

}  // namespace

AddressIndex::AddressIndex(const std::vector<IpRange>& ranges,
                           const std::vector<std::pair<IpAddress, std::string>>& addresses) {
  for (const IpRange& range : ranges) {
    auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
      return g.v4 == range.v4 && g.bits == range.bits;
    });
    if (group == groups.end()) group = groups.insert(groups.end(), Group{range.v4, range.bits, {}});
    group->bases.push_back(masked(range.base, range.v4, range.bits));
  }
  for (Group& group : groups) {
    sortByKey(group.bases, [](const Key& key) { return key; });
    group.bases.erase(std::unique(group.bases.begin(), group.bases.end()), group.bases.end());
  }
  // Each address's entries side by side, the one without a port first: those are taken first,
  // and the sort keeps the order of equal keys.
  std::vector<std::pair<Key, std::size_t>> order;
  order.reserve(addresses.size());
  for (const bool withPort : {false, true}) {
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      if (addresses[i].second.empty() != withPort)
        order.emplace_back(keyOf(addresses[i].first.bytes), i);
    }
  }
  sortByKey(order, [](const std::pair<Key, std::size_t>& item) { return item.first; });
  exact.reserve(order.size());
  for (const auto& [key, i] : order) exact.emplace_back(key, addresses[i].second);
}

bool AddressIndex::matches(const IpAddress& address, std::string_view port) const noexcept {
  const bool v4 = address.isV4();
  for (const Group& group : groups) {
    if (group.v4 != v4) continue;
    if (std::binary_search(group.bases.begin(), group.bases.end(),
                           masked(address, group.v4, group.bits))) {
      return true;
    }
  }
  if (exact.empty()) return false;
  // Entries of this address are side by side, the one without a port first.
  const Key wanted = keyOf(address.bytes);
  auto entry = std::lower_bound(
      exact.begin(), exact.end(), wanted,
      [](const std::pair<Key, std::string>& held, const Key& key) { return held.first < key; });
  for (; entry != exact.end() && entry->first == wanted; ++entry) {
    if (entry->second.empty() || entry->second == port) return true;
  }
  return false;
}

std::optional<std::string> AddressIndex::find(const IpAddress& address,
                                              std::string_view port) const {
  const bool v4 = address.isV4();
  for (const Group& group : groups) {
    if (group.v4 != v4) continue;
    const Key base = masked(address, group.v4, group.bits);
    if (!std::binary_search(group.bases.begin(), group.bases.end(), base)) continue;
    return heldRangeText(IpRange{addressOf(base), group.bits, group.v4});
  }
  const Key wanted = keyOf(address.bytes);
  auto entry = std::lower_bound(
      exact.begin(), exact.end(), wanted,
      [](const std::pair<Key, std::string>& held, const Key& key) { return held.first < key; });
  for (; entry != exact.end() && entry->first == wanted; ++entry) {
    if (entry->second.empty() || entry->second == port) {
      return heldAddressText(address, entry->second);
    }
  }
  return std::nullopt;
}

}  // namespace foundation::httpproxy::readings
