#include "pac/helper/watchdog.h"

#include <signal.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace foundation::httpproxy::pac_helper {

namespace {

// The helper's status when its watchdog ends it.
constexpr int kOverran = 11;

// Nanoseconds on the monotonic clock, which the real-time interval timer follows too.
std::atomic<long long> due{0};      // by when the running script must end; 0 when none runs
std::atomic<long long> timerAt{0};  // when the timer fires; 0 when it is not set
static_assert(std::atomic<long long>::is_always_lock_free);

long long now() noexcept {
  timespec time{};
  clock_gettime(CLOCK_MONOTONIC, &time);
  return static_cast<long long>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// Sets the timer `nanoseconds` from now, rounded up to its microseconds, and never to none.
void setTimer(long long nanoseconds) noexcept {
  const long long micro = nanoseconds <= 0 ? 1 : (nanoseconds + 999) / 1000;
  itimerval timer{};
  timer.it_value.tv_sec = static_cast<time_t>(micro / 1'000'000);
  timer.it_value.tv_usec = static_cast<suseconds_t>(micro % 1'000'000);
  setitimer(ITIMER_REAL, &timer, nullptr);
}

// The timer is set once for many runs: it fires at the earliest deadline it was set for, and
// ends the helper only when a run is past its own; a run still within it sets the timer for the
// rest, and an idle helper leaves it unset for the next run.
void onAlarm(int) {
  const long long deadline = due.load();
  if (deadline == 0) {
    timerAt.store(0);
    return;
  }
  const long long at = now();
  if (at >= deadline) _exit(kOverran);
  timerAt.store(deadline);
  setTimer(deadline - at);
}

}  // namespace

bool prepareWatchdog() noexcept {
  struct sigaction watch {};
  watch.sa_handler = onAlarm;
  watch.sa_flags = SA_RESTART;
  sigfillset(&watch.sa_mask);
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  return sigaction(SIGALRM, &watch, nullptr) == 0 && sigprocmask(SIG_UNBLOCK, &alarm, nullptr) == 0;
}

void armWatchdog(std::chrono::milliseconds allowance) noexcept {
  const long long at = now();
  const long long deadline =
      at + std::chrono::duration_cast<std::chrono::nanoseconds>(allowance + kWatchdogSlack).count();
  // Stored before the timer is looked at: an alarm in between sees this run's deadline.
  due.store(deadline);
  const long long set = timerAt.load();
  if (set == 0 || set > deadline) {
    timerAt.store(deadline);
    setTimer(deadline - at);
  }
}

void disarmWatchdog() noexcept { due.store(0); }

}  // namespace foundation::httpproxy::pac_helper
