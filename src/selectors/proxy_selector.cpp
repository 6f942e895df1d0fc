#include "httpproxy/proxy_selector.h"

namespace foundation::httpproxy {

// The factories stand beside the selectors they build; the interface needs only its destructor.
ProxySelector::~ProxySelector() = default;

}  // namespace foundation::httpproxy
