#include "pac/helper_process.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <linux/sched.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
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
[[noreturn]] void becomeHelper(int socket, int devNull, int report, const char* path,
                               char* const* arguments, char* const* environment) {
  if (syscall(SYS_dup3, socket, 0, 0) == 0 && syscall(SYS_dup3, devNull, 1, 0) == 1 &&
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
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return refuse("cannot make the helper's socket", errno);
  }
  int ours = aboveStandardDescriptors(ends[0]);
  int theirs = aboveStandardDescriptors(ends[1]);
  int devNull = aboveStandardDescriptors(open("/dev/null", O_RDWR | O_CLOEXEC));
  int report[2] = {-1, -1};
  if (pipe2(report, O_CLOEXEC) == 0) {
    report[0] = aboveStandardDescriptors(report[0]);
    report[1] = aboveStandardDescriptors(report[1]);
  }
  const auto release = [&] {
    closeIfOpen(theirs);
    closeIfOpen(devNull);
    closeIfOpen(report[0]);
    closeIfOpen(report[1]);
  };
  if (ours < 0 || theirs < 0 || devNull < 0 || report[0] < 0 || report[1] < 0) {
    const int error = errno;
    closeIfOpen(ours);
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
    becomeHelper(theirs, devNull, report[1], path.c_str(), arguments.data(), environment);
  }
  const int cloneError = errno;
  closeIfOpen(theirs);
  closeIfOpen(devNull);
  closeIfOpen(report[1]);
  if (child < 0) {
    closeIfOpen(ours);
    release();
    return refuse("cannot start a process", cloneError);
  }
  pidfd = handle;
  owner = getpid();
  socket = ours;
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

bool HelperProcess::ended() const noexcept {
  // A pidfd is readable once its process has ended.
  pollfd end{pidfd, POLLIN, 0};
  return pidfd < 0 || poll(&end, 1, 0) != 0;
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
  closeIfOpen(socket);
  owner = -1;
}

bool HelperProcess::waitFor(short events, Clock::time_point deadline) {
  while (true) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 0) return false;
    pollfd ready{socket, events, 0};
    const int got = poll(&ready, 1, static_cast<int>(left) + 1);
    if (got > 0) return (ready.revents & events) != 0 || (ready.revents & POLLHUP) == 0;
    if (got == 0) {
      if (Clock::now() >= deadline) return false;
      continue;
    }
    if (errno != EINTR) return false;
  }
}

// A helper is leased to one evaluation of the process that started it, so send() and receive()
// need not ask whose it is.
bool HelperProcess::send(char type, std::string_view body, Clock::time_point deadline) {
  if (socket < 0) return false;
  const std::string message = pac_protocol::encodeMessage(type, body);
  std::size_t done = 0;
  // Each step is tried before it is waited for: the socket's buffer mostly has room.
  while (done < message.size()) {
    // MSG_NOSIGNAL: a helper that died gives an error here, not SIGPIPE to the caller.
    const ssize_t put =
        ::send(socket, message.data() + done, message.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (put < 0 && errno == EAGAIN) {
      if (!waitFor(POLLOUT, deadline)) return false;
    } else if (put == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

// Tried before it is waited for: a message's body comes with its header.
bool HelperProcess::readAll(char* data, std::size_t size, Clock::time_point deadline) {
  while (size > 0) {
    const ssize_t got = recv(socket, data, size, MSG_DONTWAIT);
    if (got > 0) {
      data += got;
      size -= static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EAGAIN) {
      if (!waitFor(POLLIN, deadline)) return false;
    } else if (got == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

bool HelperProcess::receive(char& type, std::string& body, Clock::time_point deadline) {
  if (socket < 0) return false;
  char header[pac_protocol::kHeaderSize];
  // The helper is still at work: waited for before the first try.
  if (!waitFor(POLLIN, deadline) || !readAll(header, sizeof header, deadline)) return false;
  const pac_protocol::Header read = pac_protocol::decodeHeader(header);
  if (read.size > pac_protocol::kMostAnswer + 64) return false;
  type = read.type;
  body.resize(read.size);
  return readAll(body.data(), read.size, deadline);
}

}  // namespace foundation::httpproxy::pac
