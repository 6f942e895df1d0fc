#include "io.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace foundation::httpproxy::tool {

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

std::string describeErrno(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

}  // namespace

Output::Output(int fileDescriptor) : fd(fileDescriptor) { buffer.reserve(kBlockSize); }

void Output::write(std::string_view text) {
  if (!failure.empty()) throw IoError(failure);
  if (buffer.size() + text.size() > kBlockSize) {
    flush();
    if (text.size() >= kBlockSize) {
      writeOut(text);
      return;
    }
  }
  buffer.append(text);
}

void Output::put(char c) { write(std::string_view(&c, 1)); }

void Output::flush() {
  if (!failure.empty()) throw IoError(failure);
  writeOut(buffer);
  buffer.clear();
}

void Output::writeOut(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      failure = describeErrno("cannot write the output", written < 0 ? errno : EIO);
      buffer.clear();
      throw IoError(failure);
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

LineReader::LineReader(int fileDescriptor, Output& flushedOutput)
    : fd(fileDescriptor), output(flushedOutput) {}

bool LineReader::next(std::string& line) {
  for (;;) {
    const std::size_t end = buffer.find('\n', position);
    if (end != std::string::npos) {
      line.assign(buffer, position, end - position);
      position = end + 1;
      break;
    }
    if (atEnd) {
      if (position == buffer.size()) return false;
      line.assign(buffer, position, std::string::npos);
      position = buffer.size();
      break;
    }
    if (!fill()) atEnd = true;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool LineReader::fill() {
  output.flush();
  buffer.erase(0, position);
  position = 0;
  const std::size_t kept = buffer.size();
  buffer.resize(kept + kBlockSize);
  for (;;) {
    const ssize_t got = ::read(fd, &buffer[kept], kBlockSize);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      buffer.resize(kept);
      throw IoError(describeErrno("cannot read standard input", errno));
    }
    buffer.resize(kept + static_cast<std::size_t>(got));
    return got > 0;
  }
}

}  // namespace foundation::httpproxy::tool
