// One helper process and the socket to it, from the selector's side: started with posix_spawn,
// which installs no signal handler and leaves nothing behind in this process, and ended with
// SIGKILL and a wait, so that no zombie remains.
#ifndef HTTPPROXY_SRC_PAC_HELPER_PROCESS_H
#define HTTPPROXY_SRC_PAC_HELPER_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace foundation::httpproxy::pac {

using Clock = std::chrono::steady_clock;

class HelperProcess {
 public:
  HelperProcess() = default;
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;
  ~HelperProcess();

  // Starts `path` with its memory limit. False when it cannot be started.
  bool start(const std::string& path, std::size_t memoryLimit);
  // Whether a helper runs that this process started (not one inherited through fork()).
  [[nodiscard]] bool running() const noexcept;
  // Kills and reaps the helper, if this process started it.
  void stop() noexcept;

  // Sends one message by `deadline`; false when the helper is gone or too slow.
  bool send(char type, std::string_view body, Clock::time_point deadline);
  // Receives one message by `deadline`; false when the helper is gone, too slow, or says too much.
  bool receive(char& type, std::string& body, Clock::time_point deadline);

 private:
  bool waitFor(short events, Clock::time_point deadline);
  bool readAll(char* data, std::size_t size, Clock::time_point deadline);

  pid_t pid = -1;
  pid_t owner = -1;  // the process that started it
  int socket = -1;
};

}  // namespace foundation::httpproxy::pac

#endif  // HTTPPROXY_SRC_PAC_HELPER_PROCESS_H
