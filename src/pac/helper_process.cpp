#include "pac/helper_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <linux/sched.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "pac/protocol.h"

namespace foundation::httpproxy::pac {

namespace {

// waitid()'s idtype for a pidfd, as <linux/wait.h> numbers it.
constexpr int kPidfdWait = 3;

void closeIfOpen(int& fd) noexcept {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The child between clone3() and execve(): a copy of this process that may run other threads'
// locks held, so it makes system calls alone, no library call that could take a lock.
[[noreturn]] void becomeHelper(int requests, int replies, int devNull, int report, const char* path,
                               char* const* arguments, char* const* environment) {
  if (syscall(SYS_dup3, requests, 0, 0) == 0 && syscall(SYS_dup3, replies, 1, 0) == 1 &&
      syscall(SYS_dup3, devNull, 2, 0) == 2) {
    // A session of its own: the terminal's signals for the caller's job are not the helper's,
    // whose watchdog ends it whatever happens to its parent.
    syscall(SYS_setsid);
    // Whatever else this process holds is closed by the exec, the report pipe included.
    syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
    syscall(SYS_execve, path, arguments, environment);
  }
  const int error = errno;
  syscall(SYS_write, report, &error, sizeof error);
  syscall(SYS_exit_group, 127);
  __builtin_unreachable();
}

// A pipe whose two ends are above 2 and close-on-exec; false, both closed, when it cannot be made.
bool makePipe(int (&ends)[2]) noexcept {
  ends[0] = ends[1] = -1;
  int made[2];
  if (pipe2(made, O_CLOEXEC) != 0) return false;
  ends[0] = aboveStandardDescriptors(made[0]);
  ends[1] = aboveStandardDescriptors(made[1]);
  if (ends[0] >= 0 && ends[1] >= 0) return true;
  closeIfOpen(ends[0]);
  closeIfOpen(ends[1]);
  return false;
}

// Set on this process's ends alone: each end of a pipe is its own open file, so the helper's
// ends stay blocking.
bool makeNonBlocking(int fd) noexcept {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool waitFor(int fd, short events, Clock::time_point deadline) {
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 0) return false;
    pollfd ready{fd, events, 0};
    const int got = poll(&ready, 1, static_cast<int>(left) + 1);
    if (got > 0) return (ready.revents & events) != 0 || (ready.revents & POLLHUP) == 0;
    if (got == 0) {
      if (Clock::now() >= deadline) return false;
      continue;
    }
    if (errno != EINTR) return false;
  }
}

}  // namespace

int aboveStandardDescriptors(int fd) noexcept {
  if (fd < 0 || fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

HelperProcess::~HelperProcess() { stop(); }

bool HelperProcess::start(const std::string& path, std::size_t memoryLimit, std::string& failure) {
  stop();
  const auto refuse = [&failure](const char* what, int error) {
    failure = std::string(what) + ": " + std::strerror(error);
    return false;
  };
  // Two pipes, one each way: a pipe wakes its reader for less than a socket does.
  int request[2] = {-1, -1};
  int reply[2] = {-1, -1};
  if (!makePipe(request) || !makePipe(reply)) {
    const int error = errno;
    closeIfOpen(request[0]);
    closeIfOpen(request[1]);
    return refuse("cannot make the helper's pipes", error);
  }
  int ours[2] = {request[1], reply[0]};
  int theirs[2] = {request[0], reply[1]};
  int devNull = aboveStandardDescriptors(open("/dev/null", O_RDWR | O_CLOEXEC));
  int report[2] = {-1, -1};
  makePipe(report);
  const auto release = [&] {
    closeIfOpen(theirs[0]);
    closeIfOpen(theirs[1]);
    closeIfOpen(devNull);
    closeIfOpen(report[0]);
    closeIfOpen(report[1]);
  };
  const auto releaseOurs = [&] {
    closeIfOpen(ours[0]);
    closeIfOpen(ours[1]);
  };
  if (devNull < 0 || report[0] < 0 || !makeNonBlocking(ours[0]) || !makeNonBlocking(ours[1])) {
    const int error = errno;
    releaseOurs();
    release();
    return refuse("cannot prepare the helper's descriptors", error);
  }
  const std::string memory = std::to_string(memoryLimit);
  std::vector<char*> arguments = {const_cast<char*>(path.c_str()), const_cast<char*>("--memory"),
                                  const_cast<char*>(memory.c_str()), nullptr};
  char* environment[] = {nullptr};
  int handle = -1;
  clone_args how{};
  how.flags = CLONE_PIDFD;
  how.pidfd = reinterpret_cast<std::uintptr_t>(&handle);
  // The exec makes any child's exit signal SIGCHLD; it is so from the start.
  how.exit_signal = SIGCHLD;
  const long child = syscall(SYS_clone3, &how, sizeof how);
  if (child == 0) {
    becomeHelper(theirs[0], theirs[1], devNull, report[1], path.c_str(), arguments.data(),
                 environment);
  }
  const int cloneError = errno;
  closeIfOpen(theirs[0]);
  closeIfOpen(theirs[1]);
  closeIfOpen(devNull);
  closeIfOpen(report[1]);
  if (child < 0) {
    releaseOurs();
    release();
    return refuse("cannot start a process", cloneError);
  }
  pidfd = handle;
  owner = getpid();
  requests = ours[0];
  replies = ours[1];
  // The report pipe ends at the exec; before that, the child writes why the exec failed.
  int execError = 0;
  ssize_t got;
  while ((got = read(report[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
  }
  closeIfOpen(report[0]);
  pidfd = aboveStandardDescriptors(pidfd);
  if (got == static_cast<ssize_t>(sizeof execError) || pidfd < 0) {
    stop();
    return refuse(
        ("cannot start the helper " + path + " (it comes in the package libhttpproxy-pac1)")
            .c_str(),
        got > 0 ? execError : errno);
  }
  return true;
}

void HelperProcess::kill() const noexcept {
  if (pidfd >= 0 && owner == getpid()) syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
}

void HelperProcess::stop() noexcept {
  if (pidfd >= 0 && owner == getpid()) {
    kill();
    siginfo_t info{};
    while (syscall(SYS_waitid, kPidfdWait, pidfd, &info, WEXITED, nullptr) < 0 && errno == EINTR) {
    }
  }
  // An inherited helper is the parent's: its descriptors are let go, the helper left alone.
  closeIfOpen(pidfd);
  closeIfOpen(requests);
  closeIfOpen(replies);
  inboxStart = inboxEnd = 0;
  owner = -1;
}

// A helper is leased to one evaluation of the process that started it, so send() and receive()
// need not ask whose it is.
//
// A write to the pipe of a helper that has died raises SIGPIPE, which would end a caller that
// has not ignored it: the signal is blocked in this thread for the write, and one that the write
// raised is taken back before the thread's mask is restored, so that it reaches no one.
bool HelperProcess::send(char type, std::string_view body, Clock::time_point deadline) {
  if (requests < 0) return false;
  char header[pac_protocol::kHeaderSize];
  pac_protocol::encodeHeader({type, static_cast<std::uint32_t>(body.size())}, header);
  sigset_t pipeSignal;
  sigset_t before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  if (pthread_sigmask(SIG_BLOCK, &pipeSignal, &before) != 0) return false;
  const bool blockedBefore = sigismember(&before, SIGPIPE) == 1;
  // A thread that blocks SIGPIPE itself may have one pending already, which stays its own.
  bool pendingBefore = false;
  if (blockedBefore) {
    sigset_t pending;
    pendingBefore = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  }
  iovec parts[2] = {{header, sizeof header}, {const_cast<char*>(body.data()), body.size()}};
  iovec* part = parts;
  int partsLeft = 2;
  bool sent = true;
  // Each step is tried before it is waited for: the pipe's buffer mostly has room.
  while (partsLeft > 0) {
    const ssize_t put = writev(requests, part, partsLeft);
    if (put > 0) {
      std::size_t done = static_cast<std::size_t>(put);
      while (partsLeft > 0 && done >= part->iov_len) {
        done -= part->iov_len;
        ++part;
        --partsLeft;
      }
      if (partsLeft > 0) {
        part->iov_base = static_cast<char*>(part->iov_base) + done;
        part->iov_len -= done;
      }
    } else if (put < 0 && errno == EAGAIN) {
      if (!waitFor(requests, POLLOUT, deadline)) {
        sent = false;
        break;
      }
    } else if (put == 0 || errno != EINTR) {
      if (put < 0 && errno == EPIPE && !pendingBefore) {
        const timespec now{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
      }
      sent = false;
      break;
    }
  }
  if (!blockedBefore) pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return sent;
}

// Reads what the helper has written, as much as comes: a message's body comes with its header,
// and an alert's message with the answer after it.
bool HelperProcess::readMore(Clock::time_point deadline) {
  constexpr std::size_t kChunk = 4096;
  const bool empty = inboxStart == inboxEnd;
  if (inboxStart > 0) {
    std::memmove(inbox.data(), inbox.data() + inboxStart, inboxEnd - inboxStart);
    inboxEnd -= inboxStart;
    inboxStart = 0;
  }
  if (inbox.size() - inboxEnd < kChunk) inbox.resize(inboxEnd + kChunk);
  // With nothing read yet, the helper is still at work: waited for before the first try.
  if (empty && !waitFor(replies, POLLIN, deadline)) return false;
  while (true) {
    const ssize_t got = read(replies, inbox.data() + inboxEnd, inbox.size() - inboxEnd);
    if (got > 0) {
      inboxEnd += static_cast<std::size_t>(got);
      return true;
    }
    if (got < 0 && errno == EAGAIN) {
      if (!waitFor(replies, POLLIN, deadline)) return false;
    } else if (got == 0 || errno != EINTR) {
      return false;
    }
  }
}

bool HelperProcess::receive(char& type, std::string& body, Clock::time_point deadline) {
  if (replies < 0) return false;
  while (true) {
    const std::size_t have = inboxEnd - inboxStart;
    if (have >= pac_protocol::kHeaderSize) {
      char header[pac_protocol::kHeaderSize];
      std::memcpy(header, inbox.data() + inboxStart, sizeof header);
      const pac_protocol::Header read = pac_protocol::decodeHeader(header);
      if (read.size > pac_protocol::kMostAnswer + 64) return false;
      if (have - sizeof header >= read.size) {
        type = read.type;
        body.assign(inbox.data() + inboxStart + sizeof header, read.size);
        inboxStart += sizeof header + read.size;
        if (inboxStart == inboxEnd) inboxStart = inboxEnd = 0;
        return true;
      }
    }
    if (!readMore(deadline)) return false;
  }
}

}  // namespace foundation::httpproxy::pac
