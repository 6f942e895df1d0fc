/*
 * Finds which entry of a desktop's proxy bypass list applies to a host, for GNOME's rules and for
 * KDE's. The GNOME side exists as a plain loop and as an index built once from the list; both try
 * address ranges before names and answer with the lowest matching place. The KDE side splits its
 * text into entries and indexes them forwards and backwards, because there the latest relevant
 * entry decides and may also veto a match. Both indexes scan short lists directly and use hashed
 * or sorted look-ups for longer ones, and the two routes have to agree.
 */
#include "desktop/ignore_index.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

namespace foundation::httpproxy::desktop {

namespace {

// Compares the first `length` bits one at a time, the highest bit of each byte first. Length 0
// matches every address of the same family; `length` must not exceed 128.
bool rangeMatches(const GnomeIgnoreEntry& mask, const HostAddress& address) {
  if (mask.v6 != address.v6) return false;
  for (unsigned bit = 0; bit < mask.length; ++bit) {
    const std::uint8_t flag = static_cast<std::uint8_t>(0x80 >> (bit % 8));
    if ((mask.bytes[bit / 8] & flag) != (address.bytes[bit / 8] & flag)) return false;
  }
  return true;
}

std::array<std::uint8_t, 16> masked(const std::array<std::uint8_t, 16>& bytes, unsigned length) {
  std::array<std::uint8_t, 16> out{};
  for (unsigned i = 0; i < 16; ++i) {
    // `keep` is how many leading bits of byte i survive. For length 20 it is 8, 8, 4, then 0, and
    // for the third byte 0xff00 >> 4 leaves 0xf0 in the low byte, so its lower half is cleared.
    const unsigned keep = length >= 8 * (i + 1) ? 8 : length > 8 * i ? length - 8 * i : 0;
    out[i] = static_cast<std::uint8_t>(bytes[i] & (0xff00 >> keep));
  }
  return out;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool separator(char c) { return c == ',' || c == ' '; }

// Whether `folded`, in lower case, is `text` with its ASCII letters in any case: compared as it
// stands first, since most hosts are written in lower case.
bool equalFolded(std::string_view folded, const char* text) {
  if (std::memcmp(folded.data(), text, folded.size()) == 0) return true;
  for (std::size_t i = folded.size(); i > 0; --i) {
    if (folded[i - 1] != lower(text[i - 1])) return false;
  }
  return true;
}

bool prefixEqual(const std::array<std::uint8_t, 16>& a, const std::array<std::uint8_t, 16>& b,
                 unsigned length) {
  const unsigned whole = length / 8;
  if (std::memcmp(a.data(), b.data(), whole) != 0) return false;
  const unsigned rest = length % 8;
  // With length 128, `whole` is 16 and `rest` is 0, so the test for 0 must come first to keep
  // a[16] from being read.
  return rest == 0 || ((a[whole] ^ b[whole]) & (0xff00 >> rest) & 0xff) == 0;
}

}  // namespace

std::optional<std::size_t> gnomeIgnoredBy(const std::vector<GnomeIgnoreEntry>& entries,
                                          std::string_view host, unsigned port,
                                          const std::optional<HostAddress>& address) {
  if (address) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].kind == GnomeIgnoreEntry::Kind::Mask && rangeMatches(entries[i], *address)) {
        return i;
      }
    }
  }
  // Ranges have had their turn by now, so a matching range wins even over a name that stands
  // earlier in the list.
  if (host.empty()) return std::nullopt;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const GnomeIgnoreEntry& entry = entries[i];
    if (entry.kind != GnomeIgnoreEntry::Kind::Domain) continue;
    if (entry.name.empty()) break;  // the resolver's array ends at a name of length 0
    if (entry.name.size() > host.size()) continue;
    const std::size_t offset = host.size() - entry.name.size();
    if ((entry.port == 0 || entry.port == port) && (offset == 0 || host[offset - 1] == '.') &&
        strncasecmp(entry.name.data(), host.data() + offset, entry.name.size()) == 0) {
      return i;
    }
  }
  return std::nullopt;
}

// Family and prefix length are left out of the key because each `Ranges` map holds just one pair
// of them.
std::size_t GnomeIgnoreIndex::KeyHash::operator()(const Key& key) const noexcept {
  std::uint64_t hash = 1469598103934665603ull;
  for (const std::uint8_t byte : key.bytes) hash = (hash ^ byte) * 1099511628211ull;
  return static_cast<std::size_t>(hash);
}

GnomeIgnoreIndex::GnomeIgnoreIndex(const std::vector<GnomeIgnoreEntry>& entries)
    : few(entries.size() <= kFewEntries) {
  bool namesEnded = false;
  // Runs parallel to `names`: named[n] is the place in the list of names[n].
  std::vector<std::size_t> named;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const GnomeIgnoreEntry& entry = entries[i];
    if (entry.kind == GnomeIgnoreEntry::Kind::Mask) {
      any = true;
      if (few) {
        fewMasks.push_back({entry.v6, entry.length, entry.bytes, i});
        continue;
      }
      auto found = std::find_if(ranges.begin(), ranges.end(), [&](const Ranges& each) {
        return each.v6 == entry.v6 && each.length == entry.length;
      });
      if (found == ranges.end()) {
        ranges.push_back({entry.v6, entry.length, {}});
        // push_back may have moved the vector's storage, so the iterator is taken afresh.
        found = ranges.end() - 1;
      }
      found->first.emplace(Key{masked(entry.bytes, entry.length)}, i);  // keeps the first
    } else if (entry.kind == GnomeIgnoreEntry::Kind::Domain && !namesEnded) {
      any = true;
      if (entry.name.empty()) {
        // Only names end here; ranges later in the list are still indexed.
        namesEnded = true;
        continue;
      }
      std::string name = entry.name;
      for (char& c : name) c = lower(c);
      names.push_back(std::move(name));
      named.push_back(i);
    }
  }
  if (few) {
    for (std::size_t n = 0; n < names.size(); ++n) {
      fewNames.push_back({names[n], entries[named[n]].port, named[n]});
    }
    return;
  }
  // Views into `names`, taken once it no longer grows.
  for (std::size_t n = 0; n < names.size(); ++n) {
    // Going through `names` in order keeps each name's vector in list order, which find() relies
    // on when it stops at the first fitting port.
    byName[names[n]].push_back({named[n], entries[named[n]].port});
    if (names[n].size() >= nameLengths.size()) nameLengths.resize(names[n].size() + 1);
    nameLengths[names[n].size()] = true;
  }
}

std::optional<std::size_t> GnomeIgnoreIndex::find(std::string_view host, unsigned port,
                                                  const std::optional<HostAddress>& address) const {
  if (few) {
    if (address) {
      for (const FewMask& mask : fewMasks) {
        if (mask.v6 == address->v6 && prefixEqual(mask.bytes, address->bytes, mask.length)) {
          return mask.index;
        }
      }
    }
    if (host.empty()) return std::nullopt;
    for (const FewName& each : fewNames) {
      if (each.name.size() > host.size()) continue;
      const std::size_t offset = host.size() - each.name.size();
      if ((each.port == 0 || each.port == port) && (offset == 0 || host[offset - 1] == '.') &&
          equalFolded(each.name, host.data() + offset)) {
        return each.index;
      }
    }
    return std::nullopt;
  }
  if (address) {
    std::optional<std::size_t> first;
    for (const Ranges& each : ranges) {
      if (each.v6 != address->v6) continue;
      const auto found = each.first.find(Key{masked(address->bytes, each.length)});
      // `ranges` is grouped by family and length, not in list order, so every group of the family
      // is asked and the lowest place kept.
      if (found != each.first.end() && (!first || found->second < *first)) first = found->second;
    }
    if (first) return first;
  }
  if (host.empty() || byName.empty()) return std::nullopt;
  // The host in lower case, on the stack for every host a DNS name can be.
  char buffer[256];
  std::string longer;
  char* lowered = buffer;
  if (host.size() > sizeof buffer) {
    longer.resize(host.size());
    lowered = longer.data();
  }
  for (std::size_t i = 0; i < host.size(); ++i) lowered[i] = lower(host[i]);
  const std::string_view folded(lowered, host.size());
  std::optional<std::size_t> first;
  // Tries the whole host and then what follows each dot: for "a.b.com" these are "a.b.com",
  // "b.com" and "com".
  for (std::size_t at = 0; at < folded.size(); ++at) {
    if (at > 0 && folded[at - 1] != '.') continue;
    const std::size_t length = folded.size() - at;
    if (length >= nameLengths.size() || !nameLengths[length]) continue;
    const auto found = byName.find(folded.substr(at));
    if (found == byName.end()) continue;
    for (const Named& each : found->second) {
      if (each.port != 0 && each.port != port) continue;
      // A shorter suffix may stand earlier in the list than a longer one, so the search goes on
      // through all suffixes and keeps the lowest place.
      if (!first || each.index < *first) first = each.index;
      break;  // in list order: the first that fits is this name's first
    }
  }
  return first;
}

std::vector<std::string_view> kdeEntries(std::string_view list) {
  std::vector<std::string_view> entries;
  std::size_t start = 0;
  while (start < list.size()) {
    while (start < list.size() && separator(list[start])) ++start;
    std::size_t end = start;
    while (end < list.size() && !separator(list[end])) ++end;
    if (end > start) entries.push_back(list.substr(start, end - start));
    start = end;
  }
  // "a,b" gives a and b, "a,b," gives only a, and "a,b, " gives both again, since it ends in two
  // separators. The results are views into `list`, which must outlive them.
  if (!entries.empty() && list.size() >= 2 && separator(list.back()) &&
      !separator(list[list.size() - 2])) {
    entries.pop_back();
  }
  return entries;
}

KdeSuffixIndex::KdeSuffixIndex(std::string list) : text(std::move(list)) {
  // The views must point into the member `text`, not into the parameter, which has been moved
  // from.
  entries = kdeEntries(text);
  few = entries.size() <= kFewEntries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Assigning rather than inserting lets a repeated entry end with its last place, the one that
    // counts here.
    last[entries[i]] = i;
    reversed.emplace_back(std::string(entries[i].rbegin(), entries[i].rend()), i);
    lengths.push_back(entries[i].size());
    if (entries[i].find('/') != std::string_view::npos) slashes = true;
  }
  std::sort(lengths.begin(), lengths.end());
  lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
  firstBytes.resize(lengths.size());
  for (const std::string_view entry : entries) {
    if (entry.empty()) continue;
    const auto at = static_cast<std::size_t>(
        std::lower_bound(lengths.begin(), lengths.end(), entry.size()) - lengths.begin());
    const auto first = static_cast<unsigned char>(entry.front());
    // Four 64-bit words hold one bit for each byte value: 'k' is 107, so it sets bit 43 of word 1.
    firstBytes[at][first / 64] |= std::uint64_t{1} << (first % 64);
  }
  std::sort(reversed.begin(), reversed.end());
  sparse.emplace_back(reversed.size());
  for (std::size_t i = 0; i < reversed.size(); ++i) sparse[0][i] = reversed[i].second;
  // Each level takes the maximum of two neighbouring windows of the level below. Five entries give
  // rows for widths 1, 2 and 4, of lengths 5, 4 and 2.
  for (std::size_t width = 1; 2 * width <= reversed.size(); width *= 2) {
    const std::vector<std::size_t>& below = sparse.back();
    std::vector<std::size_t> level(reversed.size() - 2 * width + 1);
    for (std::size_t i = 0; i < level.size(); ++i) level[i] = std::max(below[i], below[i + width]);
    sparse.push_back(std::move(level));
  }
}

// Needs lo < hi. Takes the largest power of two that fits and two windows of that width, one from
// each end; for five entries these are the first four and the last four. Their overlap does no
// harm to a maximum.
std::size_t KdeSuffixIndex::latest(std::size_t lo, std::size_t hi) const {
  std::size_t k = 0;
  while ((std::size_t{2} << k) <= hi - lo) ++k;
  return std::max(sparse[k][lo], sparse[k][hi - (std::size_t{1} << k)]);
}

std::optional<std::string> KdeSuffixIndex::find(std::string_view host) const {
  const std::optional<std::string_view> found = stopsAt(host);
  if (!found) return std::nullopt;
  return std::string(*found);
}

std::optional<std::string_view> KdeSuffixIndex::stopsAt(std::string_view host) const {
  if (host.empty()) return std::nullopt;
  if (few) {
    // From the last entry back, the first that is a raw suffix of the host, or that has the host
    // as a proper suffix, decides.
    for (std::size_t i = entries.size(); i > 0; --i) {
      const std::string_view entry = entries[i - 1];
      if (entry.empty()) return entry;  // a raw suffix of every host
      // Its last byte first: most entries part from most hosts there.
      if (entry.back() != host.back()) continue;
      // These are raw, case-sensitive suffixes without label boundaries, so "com" matches
      // "telecom". In the other direction, "a.b.com" stops the search for "b.com" with no match,
      // even if "com" stands earlier in the list, while "x/b.com" is itself returned.
      if (entry.size() <= host.size()) {
        if (std::memcmp(entry.data(), host.data() + host.size() - entry.size(), entry.size()) == 0) {
          return entry;
        }
      } else if (std::memcmp(entry.data() + entry.size() - host.size(), host.data(), host.size()) ==
                 0) {
        if (entry[entry.size() - host.size() - 1] != '/') return std::nullopt;
        return entry;
      }
    }
    return std::nullopt;
  }
  std::optional<std::size_t> matched;
  for (std::size_t n = 0; n < lengths.size(); ++n) {
    const std::size_t length = lengths[n];
    // `lengths` is sorted, so every further one is too long as well.
    if (length > host.size()) break;
    if (length > 0) {
      const auto first = static_cast<unsigned char>(host[host.size() - length]);
      if ((firstBytes[n][first / 64] >> (first % 64) & 1) == 0) continue;
    }
    const auto entry = last.find(host.substr(host.size() - length));
    if (entry != last.end() && (!matched || entry->second > *matched)) matched = entry->second;
  }
  const auto answer = [&]() -> std::optional<std::string_view> {
    if (!matched) return std::nullopt;
    return entries[*matched];
  };
  // Only a longer entry can stop the comparison, and without a match it can only give one
  // through a '/' before the host.
  if (lengths.empty() || lengths.back() <= host.size() || (!matched && !slashes)) return answer();
  // The entries the host is a proper suffix of: read backwards, those that begin with the host
  // read backwards and are longer.
  const auto begins = [host](const std::string& backwards) {
    return backwards.size() >= host.size() &&
           std::equal(host.rbegin(), host.rend(), backwards.begin());
  };
  // Reversing turns a shared ending into a shared beginning: "b.com" becomes "moc.b" and "a.b.com"
  // becomes "moc.b.a". Such entries sort next to each other, and those equal to the host are
  // stepped over below, since they are matches, not longer entries.
  auto lo =
      std::lower_bound(reversed.begin(), reversed.end(), host,
                       [](const std::pair<std::string, std::size_t>& each, std::string_view h) {
                         return std::lexicographical_compare(each.first.begin(), each.first.end(),
                                                             h.rbegin(), h.rend());
                       });
  while (lo != reversed.end() && lo->first.size() == host.size() && begins(lo->first)) ++lo;
  const auto hi = std::partition_point(
      lo, reversed.end(),
      [&begins](const std::pair<std::string, std::size_t>& each) { return begins(each.first); });
  if (lo != hi) {
    const std::size_t longer = latest(static_cast<std::size_t>(lo - reversed.begin()),
                                      static_cast<std::size_t>(hi - reversed.begin()));
    // The later of the two places decides, as in the backward scan of a short list.
    if (!matched || longer > *matched) {
      const std::string_view entry = entries[longer];
      if (entry[entry.size() - host.size() - 1] != '/') return std::nullopt;
      return entry;
    }
  }
  return answer();
}

}  // namespace foundation::httpproxy::desktop
