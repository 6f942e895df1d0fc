// Runs the built httpproxy command, named by HTTPPROXY_COMMAND, with a prepared environment.
#ifndef HTTPPROXY_TESTS_TOOLS_COMMAND_RUNNER_H
#define HTTPPROXY_TESTS_TOOLS_COMMAND_RUNNER_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace httpproxy_test {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// Starts the command with exactly `environment` (NAME=value entries) and the given descriptors
// as its standard input, output and error. Pipes made for it must be close-on-exec, so that the
// child keeps none of their other ends. Returns the child's pid, or -1.
inline pid_t spawn(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, int input, int output, int error,
                   bool ignoreSigpipe = false) {
  const char* command = std::getenv("HTTPPROXY_COMMAND");
  if (command == nullptr) {
    ADD_FAILURE() << "HTTPPROXY_COMMAND is not set";
    return -1;
  }
  std::vector<char*> argv{const_cast<char*>(command)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // Set either way: the test process itself ignores SIGPIPE (see run()).
    signal(SIGPIPE, ignoreSigpipe ? SIG_IGN : SIG_DFL);
    dup2(input, 0);
    dup2(output, 1);
    dup2(error, 2);
    execve(command, argv.data(), envp.data());
    _exit(127);
  }
  return child;
}

// Runs the command with exactly `environment` and `input` on its standard input.
inline Result run(const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment = {}, const std::string& input = "") {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  const pid_t child = spawn(arguments, environment, in[0], out[1], err[1]);
  if (child < 0) return {};
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // The input is written as the command takes it, while its output is read: an input and an
  // output larger than a pipe holds would otherwise wait on each other. A command that stops
  // reading early makes the write fail rather than end the test process.
  signal(SIGPIPE, SIG_IGN);
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  std::size_t written = 0;
  Result result;
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  const auto closeInput = [&] {
    close(fds[2].fd);
    fds[2].fd = -1;
  };
  if (input.empty()) closeInput();
  int open = 2;
  while (open > 0 && poll(fds, 3, 10000) > 0) {
    if (fds[2].fd >= 0 && fds[2].revents != 0) {
      const ssize_t n = write(fds[2].fd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A command that stops reading early is for the test to judge by what it printed.
      if (n <= 0 || written == input.size()) closeInput();
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  if (fds[2].fd >= 0) closeInput();
  // Ten seconds without a byte: the command hangs, and what it printed so far is the result.
  if (open > 0) {
    ADD_FAILURE() << "the command printed nothing for ten seconds and was killed";
    kill(child, SIGKILL);
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd >= 0) close(fds[i].fd);
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// A script file of the test's own, removed at the end.
struct ScriptFile {
  explicit ScriptFile(const std::string& text) {
    char name[] = "/tmp/httpproxy-pac-XXXXXX";
    const int fd = mkstemp(name);
    path = name;
    if (fd >= 0) {
      [[maybe_unused]] const ssize_t written = write(fd, text.data(), text.size());
      close(fd);
    }
  }
  ScriptFile(const ScriptFile&) = delete;
  ScriptFile& operator=(const ScriptFile&) = delete;
  ~ScriptFile() { std::remove(path.c_str()); }
  std::string path;
};

}  // namespace httpproxy_test

#endif  // HTTPPROXY_TESTS_TOOLS_COMMAND_RUNNER_H
