// The command's standard output and input: buffered, with every failure reported.
#ifndef HTTPPROXY_TOOLS_IO_H
#define HTTPPROXY_TOOLS_IO_H

#include <stdexcept>
#include <string>
#include <string_view>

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
  void put(char c);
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
  std::string buffer;
  std::size_t position = 0;
  bool atEnd = false;
};

}  // namespace foundation::httpproxy::tool

#endif  // HTTPPROXY_TOOLS_IO_H
