// --desktop [NAME]: the answers of the desktop's proxy settings, and what --check adds for them.
#ifndef HTTPPROXY_TOOLS_DESKTOP_MODE_H
#define HTTPPROXY_TOOLS_DESKTOP_MODE_H

#include <httpproxy/diagnostics.h>

#include <vector>

#include "io.h"
#include "options.h"

namespace foundation::httpproxy::tool {

// Answers options.urls (or each line of standard input) as the desktop's programs would. Returns
// the exit status; throws UsageError, and what reading the settings throws.
int desktopMode(const Options& options, Output& output);

// The desktop's findings for --check: with --desktop, of that desktop (its errors thrown); without,
// of the session's desktop when XDG_CURRENT_DESKTOP names GNOME or KDE, an unreadable setting
// reported as the finding "desktop-unreadable".
std::vector<ProxyFinding> desktopFindings(const Options& options);

}  // namespace foundation::httpproxy::tool

#endif  // HTTPPROXY_TOOLS_DESKTOP_MODE_H
