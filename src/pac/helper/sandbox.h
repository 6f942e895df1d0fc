// What the PAC helper may do once it has read its arguments: read and write the socket it was
// given as descriptor 0, allocate memory up to a limit, read the clock, and end. It inherits no
// other descriptor, gains no privilege by exec, dies with its parent, and every other system call
// fails with EPERM.
#ifndef HTTPPROXY_SRC_PAC_HELPER_SANDBOX_H
#define HTTPPROXY_SRC_PAC_HELPER_SANDBOX_H

#include <cstddef>

namespace foundation::httpproxy::pac_helper {

// Enters the sandbox: address space limited to `memoryBytes`, CPU time to `cpuSeconds`. Returns
// false, with nothing entered past the failing step, when a step fails; the helper must then end.
bool enterSandbox(std::size_t memoryBytes, unsigned cpuSeconds);

}  // namespace foundation::httpproxy::pac_helper

#endif  // HTTPPROXY_SRC_PAC_HELPER_SANDBOX_H
