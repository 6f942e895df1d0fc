// GVariant values, as GLib serialises them (dconf's databases and gschemas.compiled hold them)
// and as GLib writes them as text (GSettings' keyfile holds them). Read with readers of our own,
// from GLib's published description of both forms: "GVariant Serialisation" (docs/reference/glib
// /gvariant-format-strings and the serialisation paper, gvariant-serialiser.c in GLib 2.74) and
// "GVariant Text Format" (gvariant-text.md). Every malformed input is a std::runtime_error.
#ifndef HTTPPROXY_SRC_DESKTOP_GVARIANT_H
#define HTTPPROXY_SRC_DESKTOP_GVARIANT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace foundation::httpproxy::desktop {

// One value: its type string and its contents. Integers of every width are held in `integer`,
// booleans as 0 or 1; strings, object paths and signatures in `text`; the members of arrays,
// maybes, tuples, dictionary entries and the one child of a variant in `children`.
struct Variant {
  std::string type;
  std::int64_t integer = 0;
  double number = 0;
  std::string text;
  std::vector<Variant> children;

  // The value as GLib's text format writes it, for explanations: 'text', 8080, true, ['a', 'b'].
  [[nodiscard]] std::string print() const;
};

// The end of the one complete type that starts at `position` of `types`. Throws
// std::runtime_error when no complete type starts there.
std::size_t typeEnd(std::string_view types, std::size_t position = 0);

// The value of type `type` serialised in `bytes`, in little-endian byte order. Throws
// std::runtime_error for a malformed type or serialisation.
Variant deserialize(std::string_view type, std::string_view bytes);

// The value of type `type` written in GLib's text format in `text` ("'manual'", "8080",
// "['localhost', '127.0.0.0/8']", "@as []", "uint32 5"). Throws std::runtime_error when the text
// is not a value of that type.
Variant parseText(std::string_view type, std::string_view text);

}  // namespace foundation::httpproxy::desktop

#endif  // HTTPPROXY_SRC_DESKTOP_GVARIANT_H
