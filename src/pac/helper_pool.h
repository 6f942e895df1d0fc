// The helper processes of one PAC selector: a small pool that grows under load up to its limit,
// so that a slow or spinning evaluation in one thread never makes another wait. A helper is
// started, and the script's top level run, with the build's allowance on a thread of its own,
// never against an evaluation's deadline, which only bounds how long that evaluation waits for
// it; so a script accepted at build keeps answering after any number of kills.
#ifndef HTTPPROXY_SRC_PAC_HELPER_POOL_H
#define HTTPPROXY_SRC_PAC_HELPER_POOL_H

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "pac/helper_process.h"

namespace foundation::httpproxy::pac {

struct HelperStart {
  std::string path;
  std::size_t memoryLimit = 0;
  std::string script;
  // What starting a helper and running the script's top level may take.
  std::chrono::milliseconds allowance{0};
};

class HelperPool {
 public:
  enum class Started { Yes, NoHelper, Refused };

  HelperPool(HelperStart start, std::size_t mostHelpers);
  HelperPool(const HelperPool&) = delete;
  HelperPool& operator=(const HelperPool&) = delete;
  // Ends every helper, those still starting too; waits until they are reaped.
  ~HelperPool();

  // Starts the first helper in this thread, for the selector's build: Refused when the script
  // does not compile or its top level throws or overruns, with why in `failure`.
  Started startFirst(std::string& failure);

  // A helper of this process's own, alone to the caller until it is given back, by `deadline`;
  // null, with why in `failure`, when none is free by then.
  std::unique_ptr<HelperProcess> acquire(Clock::time_point deadline, std::string& failure);
  // A helper in step, for the next evaluation.
  void giveBack(std::unique_ptr<HelperProcess> helper) noexcept;
  // A helper out of step, or dead: it is killed, and replaced when no other is left.
  void discard(std::unique_ptr<HelperProcess> helper) noexcept;

  // Shared with the threads that start helpers, which may outlive the pool.
  struct State;

 private:
  std::shared_ptr<State> state;
};

}  // namespace foundation::httpproxy::pac

#endif  // HTTPPROXY_SRC_PAC_HELPER_POOL_H
