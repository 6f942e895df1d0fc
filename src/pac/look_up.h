// The PAC script's name look-ups, made in the selector's process: each on a thread of its own, so
// that a resolver that does not answer (getaddrinfo() cannot be cancelled, nor a caller's
// resolver) holds neither the evaluation past its deadline nor a lock that another evaluation
// needs, and at most a few at once. Answers are kept a minute in a cache bounded in bytes; a
// look-up of the same name while one runs waits for that one.
#ifndef HTTPPROXY_SRC_PAC_LOOK_UP_H
#define HTTPPROXY_SRC_PAC_LOOK_UP_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace foundation::httpproxy::pac {

// The longest name DNS can carry, as text without its last dot.
constexpr std::size_t kLongestName = 253;
// The look-ups one selector runs at once; one more fails.
constexpr std::size_t kMostLookUpsRunning = 16;
// What the cache of answers may hold, names and addresses counted.
constexpr std::size_t kMostCachedBytes = 1u << 20;

struct LookUpResult {
  enum class Status { Answered, TimedOut, Failed };
  Status status = Status::Answered;
  std::vector<std::string> addresses;  // as text, any family
  std::string why;                     // for Failed and TimedOut
};

class NameLookUps {
 public:
  using Resolver = std::function<std::vector<std::string>(const std::string& name)>;

  // `resolver`: the caller's, or, when empty, the system's (getaddrinfo).
  explicit NameLookUps(Resolver resolver);
  NameLookUps(const NameLookUps&) = delete;
  NameLookUps& operator=(const NameLookUps&) = delete;
  // Waits for calls of the caller's resolver still running, since they run the caller's code; a
  // look-up of the system's is left to end on its own.
  ~NameLookUps();

  // The addresses of `name` by `deadline`. A name longer than DNS can carry, or holding a NUL,
  // answers nothing without reaching the resolver. A resolver that throws fails the look-up, with
  // its message (std::bad_alloc is thrown on). Throws only std::bad_alloc.
  LookUpResult find(const std::string& name, std::chrono::steady_clock::time_point deadline);
  // What the cache holds now, as it counts it.
  [[nodiscard]] std::size_t cachedBytes() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> shared;
};

// Whether `name` is one that a resolver may be asked.
[[nodiscard]] bool lookUpName(const std::string& name) noexcept;

}  // namespace foundation::httpproxy::pac

#endif  // HTTPPROXY_SRC_PAC_LOOK_UP_H
