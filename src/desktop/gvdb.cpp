/*
 * Reads a GVDB file once into a tree of maps, which the look-up methods then query without further
 * parsing. After the signature and version, the root table's pointer is taken from the header, and
 * a local builder reads that table, calling itself for each nested one. Value and table pointers
 * share one bounds check, and a failed check at any depth throws with the file's name in front.
 * Asking for a value or table under a missing key, or one of another kind, gives nullopt.
 */
#include "desktop/gvdb.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace foundation::httpproxy::desktop {

namespace {

constexpr std::size_t kHeaderSize = 24;
constexpr std::size_t kItemSize = 24;
constexpr std::uint32_t kNoParent = 0xffffffffu;
// Nested tables deeper than this are refused; dconf and glib-compile-schemas write two levels.
constexpr int kMostNesting = 8;

// Assembles a little-endian number byte by byte, whatever the host's own byte order: 18 00 00 00
// in hex gives 24. The caller must already know that four bytes exist at `at`.
std::uint32_t word(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

class Reader {
 public:
  // Keeps references only, so both strings must outlive the reader, and `bytes` must not change
  // while views into it are in use.
  Reader(const std::string& file, const std::string& named) : bytes(file), name(named) {}

  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error(name + ": not a valid GVDB file (" + what + ")");
  }

  // The bytes of the pointer at `at`: start and end, in the file and in order.
  std::string_view region(std::size_t at, std::size_t alignment) const {
    const std::uint32_t start = word(bytes, at);
    const std::uint32_t end = word(bytes, at + 4);
    if (start > end || end > bytes.size() || start % alignment != 0) {
      fail("a pointer outside the file");
    }
    return std::string_view(bytes).substr(start, end - start);
  }

  const std::string& bytes;
  const std::string& name;
};

}  // namespace

GvdbTable GvdbTable::parse(std::string bytes, const std::string& name) {
  const Reader reader(bytes, name);
  if (bytes.size() < kHeaderSize) reader.fail("shorter than its header");
  if (bytes.compare(0, 8, "GVariant") != 0) {
    if (bytes.compare(0, 8, "raVGtnai") == 0) reader.fail("written in big-endian byte order");
    reader.fail("no GVDB signature");
  }
  if (word(bytes, 8) != 0) reader.fail("version " + std::to_string(word(bytes, 8)));

  // Each table is read whole, recursively, into values and nested tables.
  struct Builder {
    const Reader& reader;
    GvdbTable build(std::string_view hash, int depth) const {
      // The root has depth 0, so eight levels below it still load. This limit also ends the
      // recursion when a table's pointer leads back to itself.
      if (depth > kMostNesting) reader.fail("tables nested too deeply");
      if (hash.size() < 8) reader.fail("a hash table shorter than its header");
      const std::uint32_t bloomWords = word(hash, 0) & ((1u << 27) - 1);
      const std::uint32_t buckets = word(hash, 4);
      // Summed in 64 bits, so that huge counts cannot wrap round to a small size and pass the
      // check below.
      const std::uint64_t fixed = 8 + 4 * (std::uint64_t{bloomWords} + buckets);
      if (fixed > hash.size()) reader.fail("a hash table shorter than its buckets");
      const std::size_t itemsStart = static_cast<std::size_t>(fixed);
      const std::size_t count = (hash.size() - itemsStart) / kItemSize;
      for (std::uint32_t b = 0; b < buckets; ++b) {
        // A bucket may equal `count`, one past the last item, as an empty bucket at the end does.
        if (word(hash, 8 + 4 * (bloomWords + b)) > count) reader.fail("a bucket past the items");
      }
      const auto item = [&](std::size_t i) { return hash.substr(itemsStart + i * kItemSize); };
      // Each item's whole key: its parent's, then its own bytes; a chain longer than the items
      // is a loop.
      std::vector<std::optional<std::string>> keys(count);
      // Climbs from item i to the nearest ancestor whose key is known, or to one without a parent,
      // then builds downwards and stores each key on the way. With "/" as the parent of "system/"
      // and that of "proxy/", the last becomes "/system/proxy/", and siblings then reuse
      // "/system/".
      const auto keyOf = [&](std::size_t i) {
        std::vector<std::size_t> chain;
        std::string prefix;
        for (std::size_t at = i;;) {
          if (keys[at]) {
            prefix = *keys[at];
            break;
          }
          chain.push_back(at);
          if (chain.size() > count) reader.fail("a loop of parents");
          const std::uint32_t parent = word(item(at), 4);
          if (parent == kNoParent) break;
          if (parent >= count) reader.fail("a parent past the items");
          at = parent;
        }
        for (auto each = chain.rbegin(); each != chain.rend(); ++each) {
          const std::string_view entry = item(*each);
          const std::uint32_t start = word(entry, 8);
          const std::uint32_t size = static_cast<std::uint32_t>(
              static_cast<unsigned char>(entry[12]) | static_cast<unsigned char>(entry[13]) << 8);
          if (std::uint64_t{start} + size > reader.bytes.size()) {
            reader.fail("a key outside the file");
          }
          prefix += reader.bytes.substr(start, size);
          keys[*each] = prefix;
        }
        return *keys[i];
      };
      // region() takes offsets in the file while items are counted within this table, so the
      // table's own offset is added back for each pointer.
      const std::size_t hashOffset = static_cast<std::size_t>(hash.data() - reader.bytes.data());
      GvdbTable table;
      for (std::size_t i = 0; i < count; ++i) {
        const std::string_view entry = item(i);
        const std::string key = keyOf(i);
        Item built;
        built.type = entry[14];
        if (built.type == 'v') {
          const std::string_view data =
              reader.region(hashOffset + itemsStart + i * kItemSize + 16, 8);
          try {
            built.value = deserialize("v", data).children.front();
          } catch (const std::runtime_error& e) {
            reader.fail("the value of " + key + ": " + e.what());
          }
        } else if (built.type == 'H') {
          const std::string_view nested =
              reader.region(hashOffset + itemsStart + i * kItemSize + 16, 4);
          built.nested = std::make_shared<GvdbTable>(build(nested, depth + 1));
        } else if (built.type != 'L') {
          reader.fail("an item of unknown type");
        }
        // If two items spell the same key, the later one replaces the earlier.
        table.items[key] = std::move(built);
      }
      return table;
    }
  };
  return Builder{reader}.build(reader.region(16, 4), 0);
}

std::optional<Variant> GvdbTable::value(const std::string& key) const {
  const auto found = items.find(key);
  if (found == items.end() || found->second.type != 'v') return std::nullopt;
  return found->second.value;
}

std::optional<GvdbTable> GvdbTable::table(const std::string& key) const {
  const auto found = items.find(key);
  if (found == items.end() || found->second.type != 'H') return std::nullopt;
  // Copies this table's map; tables nested deeper stay shared through their pointers.
  return *found->second.nested;
}

bool GvdbTable::has(const std::string& key) const { return items.count(key) != 0; }

std::vector<std::string> GvdbTable::valueKeys() const {
  std::vector<std::string> keys;
  for (const auto& [key, item] : items) {
    if (item.type == 'v') keys.push_back(key);
  }
  return keys;
}

}  // namespace foundation::httpproxy::desktop
