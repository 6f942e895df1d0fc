#include "pac/helper_pool.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "pac/protocol.h"

namespace foundation::httpproxy::pac {

namespace protocol = pac_protocol;

struct HelperPool::State {
  HelperStart start;
  std::size_t most = 1;
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::unique_ptr<HelperProcess>> idle;
  std::vector<HelperProcess*> starting;  // running their top level, to be killed at the end
  std::size_t helpers = 0;               // idle, in use, and starting
  std::size_t startsPending = 0;
  std::size_t starters = 0;  // threads that have not yet reaped what they started
  std::size_t waiting = 0;
  std::uint64_t failures = 0;
  std::string lastFailure;
  pid_t owner = getpid();
  bool closed = false;

  // In the child of a fork(), the helpers are the parent's, and the threads starting them did
  // not come along: the child begins a pool of its own.
  void forgetTheParents() {
    if (owner == getpid()) return;
    idle.clear();  // an inherited helper's descriptors are closed, the helper left alone
    starting.clear();
    helpers = startsPending = starters = waiting = 0;
    owner = getpid();
  }
};

namespace {

// Runs the script's top level in a started helper: Yes, or why not in `failure`. The caller stops
// the helper on a failure.
HelperPool::Started runTopLevel(const HelperStart& start, HelperProcess& helper,
                                std::string& failure) {
  const Clock::time_point deadline = Clock::now() + start.allowance;
  const std::string allowance = std::to_string(start.allowance.count());
  char type = 0;
  std::string body;
  bool received =
      helper.send(protocol::kScript, protocol::encodeFields({allowance, start.script}), deadline);
  // The top level's alerts, which no evaluation explains, are passed over.
  do {
    received = received && helper.receive(type, body, deadline);
  } while (received && type == protocol::kAlert);
  if (!received) {
    failure = "its top level did not finish within the time-out, or the helper died";
    return HelperPool::Started::Refused;
  }
  if (type == protocol::kReady) return HelperPool::Started::Yes;
  failure = type == protocol::kRefused ? body : "the helper answered out of turn";
  return HelperPool::Started::Refused;
}

void startOne(const std::shared_ptr<HelperPool::State>& state);

// A helper started on a thread of its own, which the caller counted.
void runStart(const std::shared_ptr<HelperPool::State>& state) noexcept {
  std::unique_ptr<HelperProcess> helper;
  std::string failure;
  bool started = false;
  bool registered = false;
  try {
    helper = std::make_unique<HelperProcess>();
    if (helper->start(state->start.path, state->start.memoryLimit, failure)) {
      {
        const std::lock_guard<std::mutex> hold(state->lock);
        registered = !state->closed;
        if (registered) state->starting.push_back(helper.get());
      }
      started =
          registered && runTopLevel(state->start, *helper, failure) == HelperPool::Started::Yes;
    }
  } catch (...) {
    failure = "out of memory";
  }
  std::unique_ptr<HelperProcess> leftover;
  {
    const std::lock_guard<std::mutex> hold(state->lock);
    if (registered) {
      state->starting.erase(
          std::find(state->starting.begin(), state->starting.end(), helper.get()));
    }
    --state->startsPending;
    if (started && !state->closed) {
      state->lastFailure.clear();
      state->idle.push_back(std::move(helper));
    } else {
      --state->helpers;
      if (!state->closed) {
        state->lastFailure = failure;
        ++state->failures;
      }
      leftover = std::move(helper);
    }
    state->changed.notify_all();
  }
  // Killed and reaped outside the lock.
  leftover.reset();
  const std::lock_guard<std::mutex> hold(state->lock);
  --state->starters;
  state->changed.notify_all();
}

// Counts a helper and starts it on a thread of its own; the caller holds the lock.
void startOne(const std::shared_ptr<HelperPool::State>& state) {
  ++state->helpers;
  ++state->startsPending;
  ++state->starters;
  try {
    std::thread([state] { runStart(state); }).detach();
  } catch (...) {
    --state->helpers;
    --state->startsPending;
    --state->starters;
    state->lastFailure = "cannot start a thread";
    ++state->failures;
  }
}

}  // namespace

HelperPool::HelperPool(HelperStart start, std::size_t mostHelpers)
    : state(std::make_shared<State>()) {
  state->start = std::move(start);
  state->most = std::max<std::size_t>(mostHelpers, 1);
}

HelperPool::~HelperPool() {
  std::vector<std::unique_ptr<HelperProcess>> ending;
  {
    std::unique_lock<std::mutex> hold(state->lock);
    state->closed = true;
    ending = std::move(state->idle);
    if (state->owner == getpid()) {
      for (HelperProcess* starting : state->starting) starting->kill();
      state->changed.wait(hold, [this] { return state->starters == 0; });
    }
  }
}

HelperPool::Started HelperPool::startFirst(std::string& failure) {
  if (state->start.script.size() > protocol::kMostScript) {
    failure = "it is larger than 4 MiB";
    return Started::Refused;
  }
  auto helper = std::make_unique<HelperProcess>();
  if (!helper->start(state->start.path, state->start.memoryLimit, failure)) {
    return Started::NoHelper;
  }
  const Started started = runTopLevel(state->start, *helper, failure);
  if (started != Started::Yes) return started;
  const std::lock_guard<std::mutex> hold(state->lock);
  ++state->helpers;
  state->idle.push_back(std::move(helper));
  return Started::Yes;
}

std::unique_ptr<HelperProcess> HelperPool::acquire(Clock::time_point deadline,
                                                   std::string& failure) {
  std::unique_lock<std::mutex> hold(state->lock);
  state->forgetTheParents();
  const std::uint64_t failuresBefore = state->failures;
  ++state->waiting;
  while (true) {
    // Every idle helper is this process's own, once the parent's are forgotten. One that ended
    // while idle is found so by the caller's first write, and discarded.
    if (!state->idle.empty()) {
      std::unique_ptr<HelperProcess> helper = std::move(state->idle.back());
      state->idle.pop_back();
      --state->waiting;
      return helper;
    }
    if (state->failures != failuresBefore && state->startsPending == 0) {
      --state->waiting;
      failure = "the helper cannot be started: " + state->lastFailure;
      return nullptr;
    }
    while (state->helpers < state->most && state->startsPending < state->waiting &&
           state->failures == failuresBefore) {
      startOne(state);
    }
    if (state->changed.wait_until(hold, deadline) == std::cv_status::timeout &&
        state->idle.empty()) {
      --state->waiting;
      failure = "no helper was free within the time-out";
      return nullptr;
    }
  }
}

void HelperPool::giveBack(std::unique_ptr<HelperProcess> helper) noexcept {
  std::unique_ptr<HelperProcess> leftover;
  {
    const std::lock_guard<std::mutex> hold(state->lock);
    // A helper is acquired and given back by one thread of the process that acquired it, which
    // forgot its parent's helpers then: whose it is was asked there.
    if (state->closed) {
      leftover = std::move(helper);
    } else {
      state->idle.push_back(std::move(helper));
      // One helper for one waiter: waking them all, for each, would cost far more than it.
      state->changed.notify_one();
    }
  }
}

void HelperPool::discard(std::unique_ptr<HelperProcess> helper) noexcept {
  helper.reset();
  const std::lock_guard<std::mutex> hold(state->lock);
  if (state->owner != getpid()) return;
  --state->helpers;
  // The last one is replaced at once, so that the next evaluation finds its top level run.
  if (state->helpers == 0 && !state->closed) startOne(state);
  state->changed.notify_all();
}

}  // namespace foundation::httpproxy::pac
