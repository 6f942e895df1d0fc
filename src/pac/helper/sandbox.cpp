#include "pac/helper/sandbox.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <vector>

namespace foundation::httpproxy::pac_helper {

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
#error "the PAC helper's system call filter knows x86-64 and AArch64 only"
#endif

// What evaluating a script needs: the socket, memory, the clock (where the vDSO does not answer
// it), and the way out. glibc's abort() and malloc's own checks may also block signals.
constexpr long kAllowed[] = {
    SYS_read,         SYS_write,          SYS_exit,          SYS_exit_group,   SYS_brk,
    SYS_mmap,         SYS_munmap,         SYS_mremap,        SYS_madvise,      SYS_mprotect,
    SYS_rt_sigreturn, SYS_rt_sigprocmask, SYS_clock_gettime, SYS_gettimeofday, SYS_futex,
#if defined(SYS_time)
    SYS_time,
#endif
};

bool installFilter() {
  std::vector<sock_filter> program;
  const auto statement = [&program](unsigned short code, unsigned value) {
    program.push_back(BPF_STMT(code, value));
  };
  const auto jump = [&program](unsigned short code, unsigned value, unsigned char yes,
                               unsigned char no) {
    program.push_back(BPF_JUMP(code, value, yes, no));
  };
  // Another architecture's calls (the 32-bit ABI on x86-64) have other numbers: killed.
  statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
  jump(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0);
  statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS);
  statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
#if defined(__x86_64__)
  // The x32 ABI shares the architecture's number and sets this bit.
  jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1);
  statement(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS);
#endif
  for (const long call : kAllowed) {
    jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1);
    statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
  }
  statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA));
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) == 0;
}

}  // namespace

bool enterSandbox(std::size_t memoryBytes, unsigned cpuSeconds) {
  // Nothing inherited but the socket on 0 and /dev/null on 1 and 2.
  if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0) {
    for (int fd = 3; fd < 65536; ++fd) close(fd);
  }
  // A helper outlives no parent: an endless script of an exited program would spin for ever.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) return false;
  if (getppid() == 1) return false;
  const rlimit memory{memoryBytes, memoryBytes};
  const rlimit cpu{cpuSeconds, cpuSeconds};
  const rlimit none{0, 0};
  if (setrlimit(RLIMIT_AS, &memory) != 0 || setrlimit(RLIMIT_CPU, &cpu) != 0 ||
      setrlimit(RLIMIT_NOFILE, &none) != 0 || setrlimit(RLIMIT_CORE, &none) != 0) {
    return false;
  }
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  return installFilter();
}

}  // namespace foundation::httpproxy::pac_helper
