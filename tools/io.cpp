#include "io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace foundation::httpproxy::tool {

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

std::string describeErrno(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

// A descriptor that another program left non-blocking answers EAGAIN instead of waiting; waiting
// for it here keeps that from reading as a failure. False when poll(2) itself fails.
bool waitFor(int fd, short events) {
  pollfd entry{fd, events, 0};
  for (;;) {
    const int ready = ::poll(&entry, 1, -1);
    if (ready >= 0) return true;
    if (errno != EINTR) return false;
  }
}

bool mustWait(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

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

void Output::flush() {
  if (!failure.empty()) throw IoError(failure);
  writeOut(buffer);
  buffer.clear();
}

void Output::writeOut(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && mustWait(errno) && waitFor(fd, POLLOUT)) continue;
    if (written <= 0) {
      failure = describeErrno("cannot write the output", written < 0 ? errno : EIO);
      buffer.clear();
      throw IoError(failure);
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

LineReader::LineReader(int fileDescriptor, Output& flushedOutput)
    : fd(fileDescriptor),
      output(flushedOutput),
      storage(new char[kBlockSize]),
      capacity(kBlockSize) {}

bool LineReader::next(std::string& line) {
  std::size_t end;
  for (;;) {
    // Only the bytes read since the last search are searched, so that a line arriving in many
    // reads is scanned once: linear time whatever its length.
    const std::size_t from = std::max(position, scanned);
    if (const void* found = std::memchr(storage.get() + from, '\n', filled - from)) {
      end = static_cast<std::size_t>(static_cast<const char*>(found) - storage.get());
      break;
    }
    scanned = filled;
    if (atEnd) {
      if (position == filled) return false;
      end = filled;
      break;
    }
    if (!fill()) atEnd = true;
  }
  // Sized, then copied: the line's storage is reused from one line to the next.
  line.resize(end - position);
  std::memcpy(line.data(), storage.get() + position, end - position);
  position = end == filled ? end : end + 1;
  scanned = position;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool LineReader::fill() {
  output.flush();
  const std::size_t kept = filled - position;
  if (kept == capacity) {
    // A line longer than the storage: twice as much, with the line moved to its start.
    std::unique_ptr<char[]> larger(new char[2 * capacity]);
    std::memcpy(larger.get(), storage.get() + position, kept);
    storage = std::move(larger);
    capacity *= 2;
  } else if (position != 0) {
    std::memmove(storage.get(), storage.get() + position, kept);
  }
  scanned -= position;
  position = 0;
  filled = kept;
  for (;;) {
    const ssize_t got = ::read(fd, storage.get() + filled, capacity - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && mustWait(errno) && waitFor(fd, POLLIN)) continue;
    if (got < 0) throw IoError(describeErrno("cannot read standard input", errno));
    filled += static_cast<std::size_t>(got);
    return got > 0;
  }
}

}  // namespace foundation::httpproxy::tool

namespace foundation::httpproxy::tool {

std::string readRegularFile(const std::string& path, std::size_t most) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) throw FileRefused("cannot open " + path + ": " + std::strerror(errno));
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    throw FileRefused(path + " is not a regular file");
  }
  std::string text;
  char block[65536];
  for (ssize_t got; (got = ::read(fd, block, sizeof block)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw FileRefused("cannot read " + path + ": " + std::strerror(error));
    }
    if (text.size() + static_cast<std::size_t>(got) > most) {
      ::close(fd);
      throw FileRefused(path + " holds more than " + std::to_string(most >> 20) + " MiB");
    }
    text.append(block, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

}  // namespace foundation::httpproxy::tool
