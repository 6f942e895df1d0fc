// The desktop readers on bytes from anywhere: the first byte picks one (a GVDB file, a GVariant
// serialisation or text of a type taken from the next line, a keyfile, KConfig layers, GNOME's
// ignore-hosts and KDE's NoProxyFor with a host), the rest is its input. Each either reads it or
// refuses it with std::runtime_error; anything else aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/gnome.h"
#include "desktop/gvariant.h"
#include "desktop/gvdb.h"
#include "desktop/kconfig.h"
#include "desktop/kde.h"
#include "desktop/keyfile.h"

using namespace foundation::httpproxy::desktop;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The first line and the rest.
std::pair<std::string, std::string> firstLine(const std::string& text) {
  const std::size_t end = text.find('\n');
  if (end == std::string::npos) return {text, ""};
  return {text.substr(0, end), text.substr(end + 1)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    switch (data[0] % 6) {
      case 0: {
        const GvdbTable table = GvdbTable::parse(input, "fuzz");
        for (const std::string& key : table.valueKeys()) check(table.value(key).has_value());
        break;
      }
      case 1: {
        const auto [type, bytes] = firstLine(input);
        const Variant value = deserialize(type, bytes);
        check(value.type == type);
        (void)value.print();
        break;
      }
      case 2: {
        const auto [type, text] = firstLine(input);
        const Variant value = parseText(type, text);
        check(value.type == type);
        // What is printed reads back as the same value.
        check(parseText(type, value.print()).print() == value.print());
        break;
      }
      case 3:
        (void)parseKeyFile(input, "fuzz");
        break;
      case 4: {
        KConfig config;
        const auto [low, high] = firstLine(input);
        config.layer(low, "low");
        config.layer(high, "high");
        (void)config.group("Proxy Settings");
        break;
      }
      default: {
        const auto [host, list] = firstLine(input);
        const std::optional<std::string> matched = kdeRevmatch(host, list);
        if (matched) check(list.find(*matched) != std::string::npos);
        std::vector<std::string> entries;
        std::size_t start = 0;
        while (start <= list.size()) {
          std::size_t end = list.find(',', start);
          if (end == std::string::npos) end = list.size();
          entries.push_back(list.substr(start, end - start));
          (void)parseKdeSubnet(entries.back());
          start = end + 1;
        }
        check(parseIgnoreHosts(entries).size() == entries.size());
        break;
      }
    }
  } catch (const std::runtime_error&) {
  }
  return 0;
}
