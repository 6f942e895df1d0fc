// What `httpproxy --check` says about the desktop's settings: entries that never match or match
// more than meant, lists that drop what the desktop lists by default, a manual mode without a
// proxy, and a shell whose proxy variables send programs elsewhere. docs/desktop.md lists the
// codes.
#ifndef HTTPPROXY_SRC_DESKTOP_DESKTOP_FINDINGS_H
#define HTTPPROXY_SRC_DESKTOP_DESKTOP_FINDINGS_H

#include <string>
#include <vector>

#include "desktop/gnome.h"
#include "desktop/kde.h"
#include "environment/environment.h"
#include "httpproxy/diagnostics.h"

namespace foundation::httpproxy::desktop {

std::vector<ProxyFinding> gnomeFindings(const GnomeReading& reading);
std::vector<ProxyFinding> kdeFindings(const KdeReading& reading);

// "desktop-environment-differs" for each of `urls` for which `desktopSelector` (the reading
// `name`) tries another first proxy, or direct connection, than this library's system selector
// built from `source`'s variables.
std::vector<ProxyFinding> environmentFindings(const ProxySelector& desktopSelector,
                                              const std::string& name, const VariableSource* source,
                                              const std::vector<std::string>& urls);

}  // namespace foundation::httpproxy::desktop

#endif  // HTTPPROXY_SRC_DESKTOP_DESKTOP_FINDINGS_H
