// Address ranges and addresses of a no_proxy list prepared once, so that testing a host written
// as an address costs about the same for 5 entries as for 100,000: the ranges are grouped by
// family and prefix length, each group a sorted vector of the masked bases, and a host is masked
// once per group and looked up. Lists hold few distinct prefix lengths.
#ifndef HTTPPROXY_SRC_READINGS_ADDRESS_INDEX_H
#define HTTPPROXY_SRC_READINGS_ADDRESS_INDEX_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "readings/address.h"

namespace foundation::httpproxy::readings {

// A range as AddressIndex::find() writes it: its masked base and bits ("10.0.0.0/8"), or the
// address alone for a range of all the bits.
std::string heldRangeText(const IpRange& range);
// An address with the port it is written with, as AddressIndex::find() writes it: the address
// alone for any port, else "address:port", an IPv6 one in brackets.
std::string heldAddressText(const IpAddress& address, std::string_view port);

class AddressIndex {
 public:
  AddressIndex() = default;
  // Prepares `ranges`, answering as IpRange::contains() tried on each of them; `addresses` each
  // match themselves, with any port when their port is empty, otherwise with that port alone,
  // compared as text.
  explicit AddressIndex(const std::vector<IpRange>& ranges,
                        const std::vector<std::pair<IpAddress, std::string>>& addresses = {});

  [[nodiscard]] bool empty() const noexcept { return groups.empty() && exact.empty(); }
  // Whether a range contains `address`, or an address is `address` with a port that `port`
  // (the URL's, as digits) satisfies.
  [[nodiscard]] bool matches(const IpAddress& address, std::string_view port = {}) const noexcept;
  // The entry that matches where matches() does, as it would be written alone to the same effect:
  // a range as its masked base and bits ("10.0.0.0/8"), one of all the bits as the address, an
  // address with a port as "address:port" ("[::1]:8080"); nullopt where matches() is false.
  [[nodiscard]] std::optional<std::string> find(const IpAddress& address,
                                                std::string_view port = {}) const;

 private:
  // Sixteen bytes as two numbers, the first eight the high one, so that they sort and compare as
  // the bytes do, without a call to memcmp for each comparison.
  using Key = std::pair<std::uint64_t, std::uint64_t>;
  // Where a lookup in sorted keys starts: the keys share their bits above the first in which
  // any two differ (`shared`, under `sharedMask`); the `slotBits` bits from there number a slot,
  // and `starts[s]` is where the keys of slot s start, `starts[s + 1]` where they end. A search
  // is then a short one within a slot.
  struct KeySlots {
    Key shared{0, 0};
    Key sharedMask{0, 0};
    unsigned from = 128;  // the first bit, from the top, that the keys differ in
    unsigned slotBits = 0;
    std::vector<std::uint32_t> starts{0, 0};
    // Prepared for the sorted keys `keys` (`count` of them, the i-th keyAt(i)).
    template <typename KeyAt>
    void prepare(std::size_t count, KeyAt keyAt);
    [[nodiscard]] std::size_t slotOf(const Key& key) const noexcept;
    // Where keys equal to `key` may be, as positions [first, second); empty where none can.
    [[nodiscard]] std::pair<std::size_t, std::size_t> rangeOf(const Key& key) const noexcept;
  };
  struct Group {
    bool v4 = false;
    int bits = 0;
    std::vector<Key> bases;  // masked, sorted, without duplicates
    KeySlots slots;
    [[nodiscard]] bool holds(const Key& key) const noexcept;
  };
  static Group makeGroup(bool v4, int bits);
  static Key keyOf(const std::array<std::uint8_t, 16>& bytes) noexcept;
  static Key masked(const IpAddress& address, bool v4, int bits) noexcept;
  static IpAddress addressOf(const Key& key) noexcept;

  std::vector<Group> groups;
  std::vector<std::pair<Key, std::string>> exact;  // sorted
  KeySlots exactSlots;
};

}  // namespace foundation::httpproxy::readings

#endif  // HTTPPROXY_SRC_READINGS_ADDRESS_INDEX_H
