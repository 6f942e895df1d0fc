// The factory that chooses a reading: above both the library's own selectors and the readings of
// other tools, which know nothing of each other.
#ifndef HTTPPROXY_SRC_SYSTEM_SYSTEM_PROXY_SELECTOR_H
#define HTTPPROXY_SRC_SYSTEM_SYSTEM_PROXY_SELECTOR_H

#include <memory>
#include <string_view>
#include <vector>

#include "environment/environment.h"
#include "httpproxy/proxy_selector.h"
#include "readings/reading_decision.h"
#include "readings/version.h"

namespace foundation::httpproxy {

// The version of its tool that `reading` answers as for SystemProxyOptions::version `version`:
// the newest it follows when empty. Throws std::invalid_argument for a version it does not know.
readings::ToolVersion knownVersion(ProxyReading reading, std::string_view version);

// systemProxySelector(options), which this is; with `trace`, every variable that the reading
// looked up is appended to it in order, with what it found (Python in the process environment
// reads them all, and names those it took).
std::shared_ptr<ProxySelector> readingProxySelector(const SystemProxyOptions& options,
                                                    std::vector<VariableLookup>* trace);

// The same for a tool's reading, whose decisions its explanation formats; null for the library's
// own reading.
std::shared_ptr<readings::ReadingSelector> toolReadingSelector(const SystemProxyOptions& options,
                                                               std::vector<VariableLookup>* trace);

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_SRC_SYSTEM_SYSTEM_PROXY_SELECTOR_H
