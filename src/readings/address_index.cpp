/*
 * Turns IP ranges and addresses into 128-bit keys held as two 64-bit numbers, and answers whether
 * a host falls under one of them. The constructor masks each range base, groups the bases by
 * family and bit count, sorts them with a radix sort and builds slot tables over the sorted keys.
 * Lookups mask the host the same way for each group of its family, let the slot table narrow the
 * search, then finish with a binary search. Ranges are tried before single addresses, and the held
 * entry can be written back as text.
 */
#include "readings/address_index.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace foundation::httpproxy::readings {

// Byte 0 ends up most significant, so comparing two keys as numbers orders them as their bytes do;
// addressOf() reverses this.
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
    // Both ends are handled apart because shifting a 64-bit value by 64 is undefined.
    if (kept <= 0) return std::uint64_t{0};
    if (kept >= 64) return ~std::uint64_t{0};
    return ~std::uint64_t{0} << (64 - kept);
  };
  if (v4) return {0, key.second & 0xFFFFFFFFu & maskOf(bits + 32)};
  // With 48 bits the second half gets maskOf(-16), which is zero; with 72 the first half is kept
  // whole and the second keeps its top 8 bits.
  return {key.first & maskOf(bits), key.second & maskOf(bits - 64)};
}

std::string heldRangeText(const IpRange& range) {
  IpAddress base;
  // An IPv4 range keeps the last four bytes alone, in the IPv4-mapped form.
  const std::size_t first = range.v4 ? 12 : 0;
  // masked() clears these two bytes from IPv4 bases, so a base that comes from find() has to get
  // them back before it is formatted.
  if (range.v4) base.bytes[10] = base.bytes[11] = 0xff;
  int bits = range.bits;
  for (std::size_t i = first; i < 16 && bits > 0; ++i, bits -= 8) {
    // For 20 bits the masks run 0xff, 0xff, 0xf0, and the bytes after them stay zero; the cast
    // drops what the shift pushes above the byte.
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
  // The brackets keep the colons of an IPv6 address apart from the one before the port.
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
  // Comparing with the first item alone is enough: if two items differ in a bit, at least one of
  // them differs from the first there.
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
    // Turns counts into start positions: counts 2, 0, 3 become 0, 2, 2.
    for (std::size_t& start : starts) next += std::exchange(start, next);
    for (Item& item : items) scratch[starts[digit(item)]++] = std::move(item);
    items.swap(scratch);
  }
}

// The top `bits` (0..128) of a 128-bit key as a mask.
std::pair<std::uint64_t, std::uint64_t> topBits(unsigned bits) noexcept {
  const auto top = [](unsigned kept) {  // of 64, `kept` clamped to 0..64
    if (kept == 0) return std::uint64_t{0};
    if (kept >= 64) return ~std::uint64_t{0};
    return ~std::uint64_t{0} << (64 - kept);
  };
  // The test keeps the unsigned subtraction from wrapping when `bits` is below 64.
  return {top(bits), top(bits > 64 ? bits - 64 : 0)};
}

}  // namespace

// The keys must already be sorted: slot numbers then never fall from one key to the next, so each
// slot is one unbroken run of positions.
template <typename KeyAt>
void AddressIndex::KeySlots::prepare(std::size_t count, KeyAt keyAt) {
  *this = KeySlots();
  // The default state serves an empty list, since its starts of 0 and 0 make rangeOf() return an
  // empty range.
  if (count == 0) return;
  const Key first = keyAt(0);
  Key differing{0, 0};
  for (std::size_t i = 0; i < count; ++i) {
    differing.first |= keyAt(i).first ^ first.first;
    differing.second |= keyAt(i).second ^ first.second;
  }
  // __builtin_clzll is undefined for zero, so each half is tested first; 128 means that all keys
  // are equal, which leaves a single slot.
  from = differing.first != 0    ? static_cast<unsigned>(__builtin_clzll(differing.first))
         : differing.second != 0 ? 64 + static_cast<unsigned>(__builtin_clzll(differing.second))
                                 : 128;
  sharedMask = topBits(from);
  shared = {first.first & sharedMask.first, first.second & sharedMask.second};
  // About two keys a slot, and no more slot bits than the keys have left to differ in.
  while (slotBits < 24 && slotBits < 128 - from && (std::size_t{4} << slotBits) <= count) {
    // Eight keys give 2 bits, hence four slots.
    ++slotBits;
  }
  starts.assign((std::size_t{1} << slotBits) + 1, 0);
  // Counts go one place ahead so that the running sum leaves starts: slots holding 2, 0, 1, 0 keys
  // give 0, 2, 2, 3, 3.
  for (std::size_t i = 0; i < count; ++i) ++starts[slotOf(keyAt(i)) + 1];
  for (std::size_t s = 1; s < starts.size(); ++s) starts[s] += starts[s - 1];
}

std::size_t AddressIndex::KeySlots::slotOf(const Key& key) const noexcept {
  // This also covers `from` at 128, where the shift below would be by 64.
  if (slotBits == 0) return 0;
  // The 64 bits of the key from bit `from` on.
  std::uint64_t window;
  if (from == 0) {
    window = key.first;
  } else if (from < 64) {
    window = key.first << from | key.second >> (64 - from);
  } else {
    window = key.second << (from - 64);
  }
  return static_cast<std::size_t>(window >> (64 - slotBits));
}

std::pair<std::size_t, std::size_t> AddressIndex::KeySlots::rangeOf(const Key& key) const noexcept {
  // A key without the shared leading bits equals none of the held keys, and its slot number would
  // say nothing.
  if ((key.first & sharedMask.first) != shared.first ||
      (key.second & sharedMask.second) != shared.second) {
    return {0, 0};
  }
  const std::size_t slot = slotOf(key);
  return {starts[slot], starts[slot + 1]};
}

// `key` must be masked with this group's own family and bits, or it cannot be compared with the
// bases.
bool AddressIndex::Group::holds(const Key& key) const noexcept {
  const auto [first, last] = slots.rangeOf(key);
  return std::binary_search(bases.begin() + static_cast<std::ptrdiff_t>(first),
                            bases.begin() + static_cast<std::ptrdiff_t>(last), key);
}

AddressIndex::Group AddressIndex::makeGroup(bool v4, int bits) {
  Group group;
  group.v4 = v4;
  group.bits = bits;
  return group;
}

AddressIndex::AddressIndex(const std::vector<IpRange>& ranges,
                           const std::vector<std::pair<IpAddress, std::string>>& addresses) {
  for (const IpRange& range : ranges) {
    auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
      return g.v4 == range.v4 && g.bits == range.bits;
    });
    // Groups stay in the order in which their family and bit count first appear, and find()
    // reports from the first group that holds the host.
    if (group == groups.end()) group = groups.insert(groups.end(), makeGroup(range.v4, range.bits));
    group->bases.push_back(masked(range.base, range.v4, range.bits));
  }
  for (Group& group : groups) {
    sortByKey(group.bases, [](const Key& key) { return key; });
    // std::unique drops only neighbouring duplicates, so it needs the sort before it; the slots
    // come after it because they store positions in the final vector.
    group.bases.erase(std::unique(group.bases.begin(), group.bases.end()), group.bases.end());
    group.slots.prepare(group.bases.size(), [&group](std::size_t i) { return group.bases[i]; });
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
  exactSlots.prepare(exact.size(), [this](std::size_t i) { return exact[i].first; });
}

bool AddressIndex::matches(const IpAddress& address, std::string_view port) const noexcept {
  const bool v4 = address.isV4();
  for (const Group& group : groups) {
    if (group.v4 != v4) continue;
    if (group.holds(masked(address, group.v4, group.bits))) return true;
  }
  if (exact.empty()) return false;
  // Entries of this address are side by side, the one without a port first.
  const Key wanted = keyOf(address.bytes);
  const auto [first, last] = exactSlots.rangeOf(wanted);
  const auto end = exact.begin() + static_cast<std::ptrdiff_t>(last);
  // Lands on the first entry of this address, so an entry that takes any port is met before those
  // with one.
  auto entry = std::lower_bound(
      exact.begin() + static_cast<std::ptrdiff_t>(first), end, wanted,
      [](const std::pair<Key, std::string>& held, const Key& key) { return held.first < key; });
  for (; entry != end && entry->first == wanted; ++entry) {
    // Ports compare as text, so "080" does not satisfy "80"; an empty `port` is satisfied only by
    // an entry without one.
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
    if (!group.holds(base)) continue;
    return heldRangeText(IpRange{addressOf(base), group.bits, group.v4});
  }
  const Key wanted = keyOf(address.bytes);
  const auto [first, last] = exactSlots.rangeOf(wanted);
  const auto end = exact.begin() + static_cast<std::ptrdiff_t>(last);
  auto entry = std::lower_bound(
      exact.begin() + static_cast<std::ptrdiff_t>(first), end, wanted,
      [](const std::pair<Key, std::string>& held, const Key& key) { return held.first < key; });
  for (; entry != end && entry->first == wanted; ++entry) {
    if (entry->second.empty() || entry->second == port) {
      // Writes the entry's port, not the one asked for, so an entry for any port comes back as the
      // bare address.
      return heldAddressText(address, entry->second);
    }
  }
  return std::nullopt;
}

}  // namespace foundation::httpproxy::readings
