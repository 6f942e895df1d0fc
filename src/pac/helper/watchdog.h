// The helper's own watchdog: each script run is given the time its parent allows it, and a
// little more, after which SIGALRM's handler ends the helper. So a helper
// never outlives its evaluation's deadline by more than that slack, whatever its parent does
// (an exec, a stop signal, a crash), and with no death signal tied to the thread that started it.
#ifndef HTTPPROXY_SRC_PAC_HELPER_WATCHDOG_H
#define HTTPPROXY_SRC_PAC_HELPER_WATCHDOG_H

#include <chrono>

namespace foundation::httpproxy::pac_helper {

// What the watchdog waits past the parent's allowance, for the messages' way.
constexpr std::chrono::milliseconds kWatchdogSlack{250};

// Gives SIGALRM the watchdog's handler and unblocks it, whatever the parent had; before the
// sandbox.
bool prepareWatchdog() noexcept;
// Ends the helper `allowance` and the slack from now, unless disarmed before. A run is armed
// and disarmed with no system call, but where its deadline is earlier than the timer's.
void armWatchdog(std::chrono::milliseconds allowance) noexcept;
void disarmWatchdog() noexcept;

}  // namespace foundation::httpproxy::pac_helper

#endif  // HTTPPROXY_SRC_PAC_HELPER_WATCHDOG_H
