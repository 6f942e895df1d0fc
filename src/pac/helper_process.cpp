#include "pac/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "pac/protocol.h"

namespace foundation::httpproxy::pac {

HelperProcess::~HelperProcess() { stop(); }

bool HelperProcess::start(const std::string& path, std::size_t memoryLimit) {
  stop();
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string memory = std::to_string(memoryLimit);
  std::vector<char*> arguments = {const_cast<char*>(path.c_str()), const_cast<char*>("--memory"),
                                  const_cast<char*>(memory.c_str()), nullptr};
  char* environment[] = {nullptr};
  pid_t started = -1;
  const int error =
      posix_spawn(&started, path.c_str(), &actions, nullptr, arguments.data(), environment);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (error != 0) {
    close(ends[0]);
    return false;
  }
  pid = started;
  owner = getpid();
  socket = ends[0];
  return true;
}

bool HelperProcess::running() const noexcept { return pid > 0 && owner == getpid(); }

void HelperProcess::stop() noexcept {
  if (pid > 0 && owner == getpid()) {
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  // An inherited helper is the parent's: its socket is let go, the helper left alone.
  if (socket >= 0) close(socket);
  pid = -1;
  socket = -1;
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

bool HelperProcess::send(char type, std::string_view body, Clock::time_point deadline) {
  if (!running()) return false;
  std::string message(5, type);
  const auto size = static_cast<std::uint32_t>(body.size());
  std::memcpy(&message[1], &size, sizeof size);
  message.append(body);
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
  if (!running()) return false;
  char header[5];
  // The helper is still at work: waited for before the first try.
  if (!waitFor(POLLIN, deadline) || !readAll(header, sizeof header, deadline)) return false;
  std::uint32_t size;
  std::memcpy(&size, header + 1, sizeof size);
  if (size > pac_protocol::kMostAnswer + 64) return false;
  type = header[0];
  body.resize(size);
  return readAll(body.data(), size, deadline);
}

}  // namespace foundation::httpproxy::pac
