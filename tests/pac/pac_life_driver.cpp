// A program that uses a PAC selector the way the life tests need a whole process to: as PID 1,
// with its standard descriptors closed, reaping its own children, exec'ing or stopping in the
// middle of an evaluation, or with a DNS server that never answers.
//
//   pac_life_driver HELPER answer            answers one URL; exit 0 when right, and the selector
//                                            took no descriptor 0-2 nor one open across exec
//   pac_life_driver HELPER reaper handler|ignore
//                                            kills its helper from outside as a crash would,
//                                            reaps its own children, lets a new child take the
//                                            helper's PID (in a PID namespace of its own), then
//                                            answers; exit 0 when that child still lives
//   pac_life_driver HELPER hang exec|stop    prints its helper's PID, then execs sleep or stops
//                                            itself while the helper spins
//   pac_life_driver HELPER silent-dns        in a mount and network namespace of its own, with a
//                                            resolver that never answers on 127.0.0.1; prints
//                                            the milliseconds an evaluation took, exit 0 when it
//                                            failed within its deadline and a slack
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "httpproxy/pac.h"

using namespace foundation::httpproxy;
using namespace std::chrono_literals;

namespace {

const char* helperPath = nullptr;

std::shared_ptr<PacSelector> selector(std::chrono::milliseconds timeout, bool lookUps = false) {
  PacOptions options;
  options.helperPath = helperPath;
  options.timeout = timeout;
  options.myIpAddress = "10.0.0.1";
  if (!lookUps) options.resolver = [](const std::string&) { return std::vector<std::string>{}; };
  return pacProxySelector(
      "function FindProxyForURL(u, host) {\n"
      "  if (host == 'spin') while (true) {}\n"
      "  if (host == 'silent.example') return String(dnsResolve(host));\n"
      "  return 'PROXY ' + host + ':1';\n"
      "}\n",
      options);
}

bool answers(const PacSelector& pac, const std::string& host) {
  const ProxyList answer = pac.select("http://" + host + "/");
  return answer.size() == 1 && answer[0].getHost() == host && answer[0].getPort() == 1;
}

std::vector<pid_t> children() {
  std::vector<pid_t> found;
  std::ifstream list("/proc/self/task/" + std::to_string(getpid()) + "/children");
  pid_t pid;
  while (list >> pid) found.push_back(pid);
  // Helpers started from other threads are those threads' children.
  DIR* tasks = opendir("/proc/self/task");
  while (tasks != nullptr) {
    const dirent* entry = readdir(tasks);
    if (entry == nullptr) break;
    if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == getpid()) continue;
    std::ifstream more(std::string("/proc/self/task/") + entry->d_name + "/children");
    while (more >> pid) found.push_back(pid);
  }
  if (tasks != nullptr) closedir(tasks);
  return found;
}

std::vector<int> openDescriptors() {
  std::vector<int> open;
  DIR* fds = opendir("/proc/self/fd");
  while (const dirent* entry = fds != nullptr ? readdir(fds) : nullptr) {
    const int fd = std::atoi(entry->d_name);
    if (entry->d_name[0] != '.' && fd != dirfd(fds)) open.push_back(fd);
  }
  if (fds != nullptr) closedir(fds);
  return open;
}

int answer() {
  const std::vector<int> before = openDescriptors();
  const auto pac = selector(1000ms);
  if (!answers(*pac, "a.example")) return 1;
  int status = 0;
  for (const int fd : openDescriptors()) {
    if (std::find(before.begin(), before.end(), fd) != before.end()) continue;
    if (fd < 3) status = 2;
    if ((fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0) status = 3;
  }
  return status;
}

volatile sig_atomic_t reapedCount = 0;
pid_t reaped[64];

void reapAll(int) {
  const int saved = errno;
  pid_t pid;
  while ((pid = waitpid(-1, nullptr, WNOHANG)) > 0) {
    if (reapedCount < 64) reaped[reapedCount++] = pid;
  }
  errno = saved;
}

int reaper(const std::string& mode) {
  struct sigaction action {};
  action.sa_handler = mode == "ignore" ? SIG_IGN : reapAll;
  action.sa_flags = SA_RESTART;
  sigaction(SIGCHLD, &action, nullptr);
  const auto pac = selector(1000ms);
  if (!answers(*pac, "before.example")) return 1;
  const std::vector<pid_t> helpers = children();
  if (helpers.size() != 1) return 2;
  const pid_t helper = helpers[0];
  kill(helper, SIGKILL);
  std::this_thread::sleep_for(50ms);
  // The next PID this namespace gives is the helper's, unless the helper still holds it.
  std::ofstream("/proc/sys/kernel/ns_last_pid") << helper - 1 << std::flush;
  const pid_t victim = fork();
  if (victim == 0) {
    pause();
    _exit(0);
  }
  const bool answered = answers(*pac, "after.example") && answers(*pac, "again.example");
  const bool alive = kill(victim, 0) == 0;
  kill(victim, SIGKILL);
  std::fprintf(stderr, "helper %d, new child %d, %s, %s\n", helper, victim,
               alive ? "alive" : "killed", answered ? "answered" : "not answered");
  return alive && answered ? 0 : 3;
}

int hang(const std::string& mode) {
  const auto pac = selector(300ms);
  std::thread([pac] { (void)pac->select("http://spin/"); }).detach();
  std::this_thread::sleep_for(50ms);
  const std::vector<pid_t> helpers = children();
  if (helpers.size() != 1) return 2;
  std::printf("%d\n", helpers[0]);
  std::fflush(stdout);
  if (mode == "exec") {
    execl("/bin/sleep", "sleep", "5", static_cast<char*>(nullptr));
    return 4;
  }
  raise(SIGSTOP);
  return 0;
}

int silentDns() {
  // The loopback interface up, in this namespace alone.
  const int control = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq loopback{};
  std::strcpy(loopback.ifr_name, "lo");
  loopback.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
  if (control < 0 || ioctl(control, SIOCSIFFLAGS, &loopback) != 0) return 10;
  // A DNS server that reads each question and never answers.
  const int server = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 11;
  char configuration[] = "/tmp/pac-life-resolv-XXXXXX";
  const int file = mkstemp(configuration);
  const std::string text = "nameserver 127.0.0.1\noptions timeout:3 attempts:1\n";
  if (file < 0 || write(file, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    return 12;
  }
  close(file);
  const bool mounted = mount(configuration, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
  unlink(configuration);
  if (!mounted) return 13;
  const auto pac = selector(300ms, true);
  const auto started = std::chrono::steady_clock::now();
  const PacEvaluation evaluation = pac->evaluate("http://silent.example/");
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  std::printf("%lld ms: %s\n", static_cast<long long>(took.count()), evaluation.failure.c_str());
  return evaluation.failed && took < 700ms ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 64;
  helperPath = argv[1];
  const std::string command = argv[2];
  const std::string mode = argc > 3 ? argv[3] : "";
  if (command == "answer") return answer();
  if (command == "reaper") return reaper(mode);
  if (command == "hang") return hang(mode);
  if (command == "silent-dns") return silentDns();
  return 64;
}
