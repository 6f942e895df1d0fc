// --pac FILE: the answers of a proxy auto-config script, and --check --pac FILE: what its author
// would want to know.
#ifndef HTTPPROXY_TOOLS_PAC_MODE_H
#define HTTPPROXY_TOOLS_PAC_MODE_H

#include "io.h"
#include "options.h"

namespace foundation::httpproxy::tool {

// Answers options.urls (or each line of standard input) from the script of options.pac, or with
// options.check reports on the script. Returns the exit status; throws UsageError.
int pacMode(const Options& options, Output& output);

}  // namespace foundation::httpproxy::tool

#endif  // HTTPPROXY_TOOLS_PAC_MODE_H
