// The command's standard output and input: buffered, with every failure reported; and the files
// it is told to read.
#ifndef HTTPPROXY_TOOLS_IO_H
#define HTTPPROXY_TOOLS_IO_H

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace foundation::httpproxy::tool {

// A write or read that failed; what() is the one-line message for the user.
class IoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Buffered writes to a file descriptor. Text is written when the buffer fills and on flush();
// the first failed write throws IoError, and so does every later call, so that output stops
// there (also when SIGPIPE is ignored and a closed pipe only makes write(2) fail).
class Output {
 public:
  explicit Output(int fd);
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void write(std::string_view text);
  // Writes out everything buffered. Throws IoError.
  void flush();

 private:
  void writeOut(std::string_view text);

  int fd;
  std::string buffer;
  std::string failure;  // the message of the first failed write
};

// Reads lines from a file descriptor in large blocks. Before each read(2), which may block, it
// flushes `output`, so that a program driving the command line by line sees every answer before
// it must write its next URL.
class LineReader {
 public:
  LineReader(int fd, Output& output);
  // The next line without its '\n' (and without a '\r' before it); false at the end of input.
  // Throws IoError when reading fails.
  bool next(std::string& line);

 private:
  bool fill();

  int fd;
  Output& output;
  // Bytes read and not yet returned lie in [position, filled); the storage is not cleared
  // before reads, and grows only for a line longer than it.
  std::unique_ptr<char[]> storage;
  std::size_t capacity;
  std::size_t position = 0;
  std::size_t filled = 0;
  std::size_t scanned = 0;  // [position, scanned) holds no '\n'
  bool atEnd = false;
};

// Calls `answer(url)` for each URL given, or, with none, for each non-empty line of standard
// input, read by a LineReader that flushes `output` before it waits.
template <typename Answer>
void forEachUrl(const std::vector<std::string>& urls, Output& output, Answer&& answer) {
  if (!urls.empty()) {
    for (const std::string& url : urls) answer(url);
    return;
  }
  LineReader input(STDIN_FILENO, output);
  std::string line;
  while (input.next(line)) {
    if (!line.empty()) answer(line);
  }
}

}  // namespace foundation::httpproxy::tool

namespace foundation::httpproxy::tool {

// A file the command was told to read that it will not read: missing, unreadable, no regular
// file, or larger than its limit; what() is the one-line message for the user.
class FileRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The contents of the regular file at `path` (/proc/PID/environ is one), opened without waiting
// for a writer, so that a FIFO is refused at once rather than waited on. Throws FileRefused, also
// when it cannot be read whole or holds more than `most` bytes.
std::string readRegularFile(const std::string& path, std::size_t most);

}  // namespace foundation::httpproxy::tool

#endif  // HTTPPROXY_TOOLS_IO_H
