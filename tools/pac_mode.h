// --pac FILE: the answers of a proxy auto-config script, and --check --pac FILE: what its author
// would want to know.
#ifndef HTTPPROXY_TOOLS_PAC_MODE_H
#define HTTPPROXY_TOOLS_PAC_MODE_H

#include <httpproxy/proxy_selector.h>

#include <memory>
#include <string>

#include "io.h"
#include "options.h"

namespace foundation::httpproxy::tool {

// Answers options.urls (or each line of standard input) from the script of options.pac, or with
// options.check reports on the script. Returns the exit status; throws UsageError.
int pacMode(const Options& options, Output& output);

// The selector of the PAC script `script` (its text, named `name` in errors) with the options'
// --pac-* settings, for the desktop's PAC modes; null, with `why` set, where the command was built
// without the PAC selector.
std::shared_ptr<ProxySelector> scriptSelector(const std::string& script, const std::string& name,
                                              const Options& options, std::string* why);

}  // namespace foundation::httpproxy::tool

#endif  // HTTPPROXY_TOOLS_PAC_MODE_H
