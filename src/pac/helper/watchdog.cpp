#include "pac/helper/watchdog.h"

#include <signal.h>
#include <sys/time.h>

namespace foundation::httpproxy::pac_helper {

namespace {

void setTimer(long milliseconds) noexcept {
  itimerval timer{};
  timer.it_value.tv_sec = milliseconds / 1000;
  timer.it_value.tv_usec = milliseconds % 1000 * 1000;
  setitimer(ITIMER_REAL, &timer, nullptr);
}

}  // namespace

bool prepareWatchdog() noexcept {
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  return sigaction(SIGALRM, &plain, nullptr) == 0 && sigprocmask(SIG_UNBLOCK, &alarm, nullptr) == 0;
}

void armWatchdog(std::chrono::milliseconds allowance) noexcept {
  setTimer(static_cast<long>((allowance + kWatchdogSlack).count()));
}

void disarmWatchdog() noexcept { setTimer(0); }

}  // namespace foundation::httpproxy::pac_helper
