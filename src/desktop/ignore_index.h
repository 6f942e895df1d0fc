// The desktops' bypass lists, indexed so that a host costs the same look-ups for 100,000 entries
// as for 5, beside the plain loops the desktops run (GLib's ignore_host(), KIO's revmatch()),
// which the tests hold them to on random lists.
#ifndef HTTPPROXY_SRC_DESKTOP_IGNORE_INDEX_H
#define HTTPPROXY_SRC_DESKTOP_IGNORE_INDEX_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "desktop/gnome.h"

namespace foundation::httpproxy::desktop {

// A host as an address: its family and bytes.
struct HostAddress {
  bool v6 = false;
  std::array<std::uint8_t, 16> bytes{};
};

// The entry of `entries` that GSimpleProxyResolver's ignore_host() finds for `host` (`port` the
// URL's, 0 when it writes none; `address` the host read as an address): the first matching
// address range in list order, else the first matching name; nullopt when none matches. The
// plain loop.
std::optional<std::size_t> gnomeIgnoredBy(const std::vector<GnomeIgnoreEntry>& entries,
                                          std::string_view host, unsigned port,
                                          const std::optional<HostAddress>& address);

// The same answer from an index: a look-up per prefix length in use, and one per label-boundary
// suffix of the host. A list of a few entries is scanned as the resolver scans it, its names in
// lower case, which for so few is quicker than hashing the host's suffixes.
class GnomeIgnoreIndex {
 public:
  static constexpr std::size_t kFewEntries = 8;
  explicit GnomeIgnoreIndex(const std::vector<GnomeIgnoreEntry>& entries);
  [[nodiscard]] std::optional<std::size_t> find(std::string_view host, unsigned port,
                                                const std::optional<HostAddress>& address) const;
  [[nodiscard]] bool empty() const noexcept { return !any; }
  // Whether some entry is an address range: only those read a host as an address.
  [[nodiscard]] bool hasRanges() const noexcept { return !ranges.empty() || !fewMasks.empty(); }

 private:
  struct Key {
    std::array<std::uint8_t, 16> bytes{};
    bool operator==(const Key& other) const noexcept { return bytes == other.bytes; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept;
  };
  struct Ranges {
    bool v6 = false;
    unsigned length = 0;
    std::unordered_map<Key, std::size_t, KeyHash> first;  // masked address: first entry
  };
  struct Named {
    std::size_t index;
    unsigned port;
  };
  std::vector<Ranges> ranges;
  std::vector<std::string> names;  // lower-cased, owning what `byName` views
  std::unordered_map<std::string_view, std::vector<Named>> byName;
  std::vector<bool> nameLengths;  // whether some name has this length: a suffix of another is
                                  // never looked up
  struct FewMask {
    bool v6 = false;
    unsigned length = 0;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t index = 0;
  };
  struct FewName {
    std::string_view name;  // into `names`
    unsigned port;
    std::size_t index;
  };
  bool few = false;               // scanned: `fewMasks`, then `fewNames`
  std::vector<FewMask> fewMasks;  // in list order
  std::vector<FewName> fewNames;  // in list order
  bool any = false;
};

// The NoProxyFor text `list` as revmatch() splits it: entries between ',' and ' ', in order,
// without the last one where the list ends in exactly one separator (revmatch() steps over it).
std::vector<std::string_view> kdeEntries(std::string_view list);

// kdeRevmatch() from an index of kdeEntries(list): a look-up per length that an entry has, and a
// binary search among the entries read backwards for those the host is a proper suffix of; a list
// of a few entries is compared entry by entry, from the last.
class KdeSuffixIndex {
 public:
  static constexpr std::size_t kFewEntries = 8;
  explicit KdeSuffixIndex(std::string list);
  // The entry revmatch() stops at for `host`: the last in the list that is a raw suffix of it,
  // unless a later one has the host as a proper suffix, which stops it with no match (or, with a
  // '/' before the host, a match of that entry).
  [[nodiscard]] std::optional<std::string> find(std::string_view host) const;
  // Whether find(host) finds an entry.
  [[nodiscard]] bool covers(std::string_view host) const { return stopsAt(host).has_value(); }
  [[nodiscard]] bool empty() const noexcept { return last.empty(); }

 private:
  // The latest entry, among reversed[lo, hi), by its place in the list.
  [[nodiscard]] std::size_t latest(std::size_t lo, std::size_t hi) const;
  // The entry find(host) answers, as a view into `text` (nullopt: none).
  [[nodiscard]] std::optional<std::string_view> stopsAt(std::string_view host) const;

  std::string text;
  std::unordered_map<std::string_view, std::size_t> last;     // entry: its last place in the list
  std::vector<std::string_view> entries;                      // in list order
  std::vector<std::pair<std::string, std::size_t>> reversed;  // entry backwards, its place; sorted
  std::vector<std::vector<std::size_t>> sparse;  // [k][i]: the latest of reversed[i, i + 2^k)
  std::vector<std::size_t> lengths;              // the entries' lengths, each once
  // For each of `lengths`, the first bytes of the entries of that length (a bit each): a host's
  // ending whose first byte no entry of its length has is not looked up.
  std::vector<std::array<std::uint64_t, 4>> firstBytes;
  bool slashes = false;  // whether an entry holds a '/'
  bool few = false;      // whether there are at most kFewEntries entries
};

}  // namespace foundation::httpproxy::desktop

#endif  // HTTPPROXY_SRC_DESKTOP_IGNORE_INDEX_H
