// The PAC functions that carry the cost of an evaluation, in native code: isPlainHostName,
// dnsDomainIs, localHostOrDomainIs, dnsDomainLevels, shExpMatch, isInNet and weekdayRange.
// pac_functions.js stays their definition. A native takes the common call, every argument a
// string (of ASCII bytes where letter case or a character count matters, an address where it
// parses one), and hands any other call to the JavaScript function it replaced, which then
// coerces the arguments, resolves names and throws exactly as it always did.
#ifndef HTTPPROXY_SRC_PAC_HELPER_NATIVE_FUNCTIONS_H
#define HTTPPROXY_SRC_PAC_HELPER_NATIVE_FUNCTIONS_H

#include <duktape.h>

namespace foundation::httpproxy::pac_helper {

// Replaces each of the global functions above, which pac_functions.js has defined in `ctx`, with
// its native, which keeps the JavaScript function for the calls it hands on. Run after
// pac_functions.js and before the script.
void installNativeFunctions(duk_context* ctx);

}  // namespace foundation::httpproxy::pac_helper

#endif  // HTTPPROXY_SRC_PAC_HELPER_NATIVE_FUNCTIONS_H
