#include "pac/helper/sandbox.h"

#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mman.h>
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

// What evaluating a script needs: its pipes, memory, the clock (where the vDSO does not answer
// it), the watchdog's timer, and the way out. glibc's abort() and malloc's own checks may also
// block signals. mmap and mprotect are allowed without PROT_EXEC alone: Duktape has no JIT, so
// the helper never needs new code.
constexpr long kAllowed[] = {
    SYS_read,          SYS_write,        SYS_exit,    SYS_exit_group,   SYS_brk,
    SYS_munmap,        SYS_mremap,       SYS_madvise, SYS_rt_sigreturn, SYS_rt_sigprocmask,
    SYS_clock_gettime, SYS_gettimeofday, SYS_futex,   SYS_setitimer,
#if defined(SYS_time)
    SYS_time,
#endif
};
constexpr long kNeverExecutable[] = {SYS_mmap, SYS_mprotect};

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
  // Both take the protection as their third argument; its low word holds PROT_EXEC.
  for (const long call : kNeverExecutable) {
    jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 4);
    statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2]));
    jump(BPF_JMP | BPF_JSET | BPF_K, PROT_EXEC, 0, 1);
    statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA));
    statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
  }
  statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA));
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) == 0;
}

// A network namespace of its own: directly with CAP_SYS_ADMIN, else inside a user namespace of its
// own where the kernel allows unprivileged ones. False where neither is allowed.
bool ownNetworkNamespace() {
  return unshare(CLONE_NEWNET) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0;
}

// No capability in any set, nor one that an exec could give back: a root caller's helper is as
// powerless as anyone's. Dropping from the bounding set needs CAP_SETPCAP, which an unprivileged
// caller's helper lacks, and needs not.
bool dropCapabilities() {
  for (int capability = 0; capability <= 63; ++capability) {
    if (prctl(PR_CAPBSET_READ, capability, 0, 0, 0) < 0) break;
    if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0 && errno != EPERM) return false;
  }
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) {
    return false;
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  return syscall(SYS_capset, &header, none) == 0;
}

}  // namespace

bool enterSandbox(std::size_t memoryBytes, unsigned cpuSeconds, bool& ownNetwork) {
  // Nothing inherited but its pipes on 0 and 1 and /dev/null on 2.
  if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0) {
    for (int fd = 3; fd < 65536; ++fd) close(fd);
  }
  // An idle helper ends when its pipe of requests does, and a running one by its watchdog, so no
  // death signal is needed: one would fire when the thread that started the helper ends.
  ownNetwork = ownNetworkNamespace();
  const rlimit memory{memoryBytes, memoryBytes};
  const rlimit cpu{cpuSeconds, cpuSeconds};
  const rlimit none{0, 0};
  if (setrlimit(RLIMIT_AS, &memory) != 0 || setrlimit(RLIMIT_CPU, &cpu) != 0 ||
      setrlimit(RLIMIT_NOFILE, &none) != 0 || setrlimit(RLIMIT_CORE, &none) != 0) {
    return false;
  }
  if (!dropCapabilities() || prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  return installFilter();
}

}  // namespace foundation::httpproxy::pac_helper
