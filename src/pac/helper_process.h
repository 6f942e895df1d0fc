// One helper process and the two pipes to it, from the selector's side. It is started with
// clone3(), which gives a pidfd for the child with no moment in between, and it is signalled and
// reaped through that pidfd alone, which can name no other process: when the program reaps its own
// children (a SIGCHLD handler with waitpid(-1), or SIGCHLD ignored) and its PID is reused, the
// library finds its helper gone and never signals the PID's new process. Every descriptor it keeps
// in this process is above 2 and close-on-exec.
#ifndef HTTPPROXY_SRC_PAC_HELPER_PROCESS_H
#define HTTPPROXY_SRC_PAC_HELPER_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace foundation::httpproxy::pac {

using Clock = std::chrono::steady_clock;

// `fd` itself when above 2, else a close-on-exec copy above 2, the original closed; -1 when
// that fails (the original closed too).
int aboveStandardDescriptors(int fd) noexcept;

class HelperProcess {
 public:
  HelperProcess() = default;
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;
  ~HelperProcess();

  // Starts `path` with its memory limit. False, with why in `failure`, when it cannot be started.
  bool start(const std::string& path, std::size_t memoryLimit, std::string& failure);
  // Sends SIGKILL through the pidfd, without waiting; the helper's pipes then end.
  void kill() const noexcept;
  // Kills and reaps the helper, if this process started it.
  void stop() noexcept;

  // Sends one message by `deadline`; false when the helper is gone or too slow.
  bool send(char type, std::string_view body, Clock::time_point deadline);
  // Receives one message by `deadline`; false when the helper is gone, too slow, or says too much.
  bool receive(char& type, std::string& body, Clock::time_point deadline);

 private:
  bool readMore(Clock::time_point deadline);

  int pidfd = -1;
  pid_t owner = -1;   // the process that started it
  int requests = -1;  // the helper's standard input, written here
  int replies = -1;   // the helper's standard output, read here
  // What has been read of the replies and not yet taken: [inboxStart, inboxEnd) of `inbox`.
  std::vector<char> inbox;
  std::size_t inboxStart = 0;
  std::size_t inboxEnd = 0;
};

}  // namespace foundation::httpproxy::pac

#endif  // HTTPPROXY_SRC_PAC_HELPER_PROCESS_H
