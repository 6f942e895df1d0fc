// What the PAC helper may do once it has read its arguments: read and write the socket it was
// given as descriptor 0, allocate memory up to a limit (never executable), read the clock, arm its
// watchdog, and end. It inherits no other descriptor, holds no capability, gains no privilege by
// exec, has a network namespace of its own with no interface but a loopback that is down where the
// kernel lets it make one, and every other system call fails with EPERM.
#ifndef HTTPPROXY_SRC_PAC_HELPER_SANDBOX_H
#define HTTPPROXY_SRC_PAC_HELPER_SANDBOX_H

#include <cstddef>

namespace foundation::httpproxy::pac_helper {

// Enters the sandbox: address space limited to `memoryBytes`, CPU time to `cpuSeconds`;
// `ownNetwork` says whether a network namespace of its own was made. Returns false, with nothing
// entered past the failing step, when a step fails; the helper must then end.
bool enterSandbox(std::size_t memoryBytes, unsigned cpuSeconds, bool& ownNetwork);

}  // namespace foundation::httpproxy::pac_helper

#endif  // HTTPPROXY_SRC_PAC_HELPER_SANDBOX_H
