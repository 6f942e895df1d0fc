/*
 * Keeps both PAC entry points present in a build without the selector: pacMode throws a usage
 * error, scriptSelector returns null and writes through `why` unchecked.
 */
#include "pac_mode.h"

namespace foundation::httpproxy::tool {

int pacMode(const Options&, Output&) {
  throw UsageError(
      "--pac: this httpproxy was built without the PAC selector (Duktape's "
      "development files were not found)");
}

std::shared_ptr<ProxySelector> scriptSelector(const std::string&, const std::string&, const Options&,
                                              std::string* why) {
  *why = "this httpproxy was built without the PAC selector";
  return nullptr;
}

}  // namespace foundation::httpproxy::tool
