#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "httpproxy/proxy_selector.h"
#include "readings/descriptor.h"

namespace foundation::httpproxy {

namespace {

constexpr std::string_view kLibraryName = "library";

}  // namespace

std::string proxyReadingName(ProxyReading reading) {
  const readings::ReadingDescriptor* tool = readings::descriptorOf(reading);
  return std::string(tool != nullptr ? tool->name : kLibraryName);
}

std::vector<std::string> proxyReadingNames() {
  std::vector<std::string> names = {std::string(kLibraryName)};
  for (const readings::ReadingDescriptor* tool : readings::toolDescriptors()) {
    names.emplace_back(tool->name);
  }
  return names;
}

ProxyReading proxyReadingNamed(std::string_view name) {
  if (name == kLibraryName) return ProxyReading::Library;
  for (const readings::ReadingDescriptor* tool : readings::toolDescriptors()) {
    if (tool->name == name) return tool->reading;
  }
  std::string known;
  const std::vector<std::string> names = proxyReadingNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) known += i + 1 == names.size() ? " or " : ", ";
    known += names[i];
  }
  throw std::invalid_argument("no reading is named \"" + std::string(name) + "\" (" + known + ")");
}

}  // namespace foundation::httpproxy
