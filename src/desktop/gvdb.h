// GVDB, the file format of dconf's databases and of GSettings' gschemas.compiled, read from its
// published layout (GLib's gvdb/gvdb-format.h and gvdb-reader.c, GLib 2.74): a 24-byte header
// ("GVariant", version, options, the root table's pointer), and hash tables of a header (bloom
// words and buckets counts), bloom words, buckets and 24-byte items. An item's key is its own
// bytes after its parent's whole key; its value is a GVariant of type "v" ('v'), a nested table
// ('H') or a list of children ('L'). The whole file is checked as it is read, so that no later
// look-up can run past it: every malformed byte is a std::runtime_error naming the file.
#ifndef HTTPPROXY_SRC_DESKTOP_GVDB_H
#define HTTPPROXY_SRC_DESKTOP_GVDB_H

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/gvariant.h"

namespace foundation::httpproxy::desktop {

class GvdbTable {
 public:
  // The root table of the GVDB file `bytes`; `name` names it in errors. Throws
  // std::runtime_error when the file is not a GVDB file or is malformed anywhere.
  static GvdbTable parse(std::string bytes, const std::string& name);

  // The value stored under `key`, unwrapped from its variant; nullopt when there is none.
  [[nodiscard]] std::optional<Variant> value(const std::string& key) const;
  // The nested table stored under `key`; nullopt when there is none.
  [[nodiscard]] std::optional<GvdbTable> table(const std::string& key) const;
  // Whether any item, of any kind, is stored under `key`.
  [[nodiscard]] bool has(const std::string& key) const;
  // Every key whose item is a value, in byte order.
  [[nodiscard]] std::vector<std::string> valueKeys() const;

 private:
  struct Item {
    char type = 0;
    Variant value;                      // of a 'v' item
    std::shared_ptr<GvdbTable> nested;  // of an 'H' item
  };
  std::map<std::string, Item> items;
};

}  // namespace foundation::httpproxy::desktop

#endif  // HTTPPROXY_SRC_DESKTOP_GVDB_H
