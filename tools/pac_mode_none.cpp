#include "pac_mode.h"

namespace foundation::httpproxy::tool {

int pacMode(const Options&, Output&) {
  throw UsageError(
      "--pac: this httpproxy was built without the PAC selector (Duktape's "
      "development files were not found)");
}

}  // namespace foundation::httpproxy::tool
