/*
 * Turns host names into address texts, bounds how long a caller waits for them, and keeps finished
 * answers for a while. find() takes a kept answer, or makes an entry and starts a detached thread
 * whose resolve() fills it in and wakes the waiters. Callers that ask for the same name meanwhile
 * wait on the same entry, so one resolver call serves them together. The entries, their order and
 * the counts sit in one Shared block under one lock; each thread holds a reference to it, so it
 * may finish after its NameLookUps is gone.
 */
#include "pac/look_up.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

namespace foundation::httpproxy::pac {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kKeptFor = std::chrono::minutes(1);
// What the cache counts for an entry besides its text: the map's node and the entry itself.
constexpr std::size_t kEntryBytes = 160;
// Counted for each address besides its text: an 11-character name with one 9-character address
// counts 11 + 160 + 9 + 32 = 212 bytes.
constexpr std::size_t kAddressBytes = 32;
// The addresses kept of one name; a resolver that gives more is cut short.
constexpr std::size_t kMostAddresses = 64;

std::vector<std::string> systemResolver(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // One socket type is asked for, or getaddrinfo() would list an address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::vector<std::string> addresses;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return addresses;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    char text[INET6_ADDRSTRLEN];
    const void* bytes =
        entry->ai_family == AF_INET
            ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr)
            : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(entry->ai_addr)->sin6_addr);
    if ((entry->ai_family == AF_INET || entry->ai_family == AF_INET6) &&
        inet_ntop(entry->ai_family, bytes, text, sizeof text) != nullptr) {
      addresses.emplace_back(text);
    }
  }
  freeaddrinfo(found);
  return addresses;
}

// An address as text, as the script's functions read one.
bool addressText(const std::string& text) noexcept {
  // Room for the longer family; an IPv4 address fills just the first 4 of the 16 bytes.
  unsigned char bytes[sizeof(in6_addr)];
  return text.find('\0') == std::string::npos && (inet_pton(AF_INET, text.c_str(), bytes) == 1 ||
                                                  inet_pton(AF_INET6, text.c_str(), bytes) == 1);
}

// The name is set before the thread starts and stays unchanged, so the resolver reads it without
// the lock; the results are written under the lock and count only once `done` is set.
struct Entry {
  std::string name;
  bool done = false;
  Clock::time_point at;
  std::vector<std::string> addresses;
  std::exception_ptr error;
  std::size_t bytes = 0;
};

}  // namespace

struct NameLookUps::Shared {
  Resolver resolver;
  std::mutex lock;
  std::condition_variable changed;
  std::map<std::string, std::shared_ptr<Entry>, std::less<>> entries;
  std::list<std::shared_ptr<Entry>> order;  // oldest first; may hold entries already forgotten
  std::size_t bytes = 0;
  std::size_t running = 0;
  pid_t owner = getpid();

  // In the child of a fork(), the look-ups still running are the parent's threads', which did
  // not come along: their entries are forgotten, and no one waits for them.
  void forgetTheParents() {
    if (owner == getpid()) return;
    for (auto at = entries.begin(); at != entries.end();) {
      if (at->second->done) {
        ++at;
      } else {
        bytes -= at->second->bytes;
        at = entries.erase(at);
      }
    }
    running = 0;
    owner = getpid();
  }

  // Compares the entry itself, not just its name: a newer entry may have taken the name. Waiters
  // hold their own reference, so forgetting takes no answer from them.
  void forget(const std::shared_ptr<Entry>& entry) {
    const auto found = entries.find(entry->name);
    if (found == entries.end() || found->second != entry) return;
    bytes -= entry->bytes;
    entries.erase(found);
  }

  // The oldest answers go first; a look-up still running stays.
  void trim() {
    for (auto at = order.begin(); at != order.end() && bytes > kMostCachedBytes;) {
      if ((*at)->done) {
        forget(*at);
        at = order.erase(at);
      } else {
        ++at;
      }
    }
    // Names looked up again after expiry leave stale list items even while the bytes stay low.
    // With 10 entries the list is swept once it passes 84 items, so the sweep's cost is spread
    // over many look-ups.
    if (order.size() > 2 * entries.size() + 64) {
      order.remove_if([this](const std::shared_ptr<Entry>& entry) {
        const auto found = entries.find(entry->name);
        return found == entries.end() || found->second != entry;
      });
    }
  }

  // Runs the resolver without the lock, so a slow name holds up no other; an exception is kept in
  // the entry, since it cannot leave this thread.
  static void resolve(const std::shared_ptr<Shared>& shared,
                      const std::shared_ptr<Entry>& entry) noexcept {
    std::vector<std::string> kept;
    std::exception_ptr error;
    try {
      const std::vector<std::string> found =
          shared->resolver ? shared->resolver(entry->name) : systemResolver(entry->name);
      for (const std::string& address : found) {
        if (kept.size() == kMostAddresses) break;
        if (addressText(address) && std::find(kept.begin(), kept.end(), address) == kept.end()) {
          kept.push_back(address);
        }
      }
    } catch (...) {
      error = std::current_exception();
      kept.clear();
    }
    std::size_t extra = 0;
    for (const std::string& address : kept) extra += address.size() + kAddressBytes;
    const std::lock_guard<std::mutex> hold(shared->lock);
    entry->addresses = std::move(kept);
    entry->error = error;
    entry->at = Clock::now();
    entry->done = true;
    // Only an entry still in the map is charged, as forget() takes its bytes off only there.
    const auto found = shared->entries.find(entry->name);
    if (found != shared->entries.end() && found->second == entry) {
      entry->bytes += extra;
      shared->bytes += extra;
    }
    --shared->running;
    shared->trim();
    shared->changed.notify_all();
  }
};

bool lookUpName(const std::string& name) noexcept {
  // A final dot, which marks a full name, is allowed one character beyond the limit. A NUL is
  // refused because c_str() would cut the name there.
  const std::size_t most = !name.empty() && name.back() == '.' ? kLongestName + 1 : kLongestName;
  return !name.empty() && name.size() <= most && name.find('\0') == std::string::npos;
}

NameLookUps::NameLookUps(Resolver resolver) : shared(std::make_shared<Shared>()) {
  shared->resolver = std::move(resolver);
}

NameLookUps::~NameLookUps() {
  // A caller's resolver may use things that end with the caller, so its threads are waited for,
  // with no time limit; the system's need only Shared. A forked child first drops the parent's
  // count, which would never reach zero.
  if (!shared->resolver) return;
  std::unique_lock<std::mutex> hold(shared->lock);
  shared->forgetTheParents();
  shared->changed.wait(hold, [this] { return shared->running == 0; });
}

std::size_t NameLookUps::cachedBytes() const {
  const std::lock_guard<std::mutex> hold(shared->lock);
  return shared->bytes;
}

LookUpResult NameLookUps::find(const std::string& name, Clock::time_point deadline) {
  LookUpResult result;
  if (!lookUpName(name)) return result;
  std::unique_lock<std::mutex> hold(shared->lock);
  shared->forgetTheParents();
  std::shared_ptr<Entry> entry;
  const auto found = shared->entries.find(name);
  if (found != shared->entries.end()) {
    entry = found->second;
    // The age runs from the answer's arrival, and use does not renew it. An error goes to those
    // already waiting, while the next call tries afresh.
    if (entry->done && (entry->error || Clock::now() - entry->at > kKeptFor)) {
      shared->forget(entry);
      entry.reset();
    }
  }
  if (!entry) {
    // Look-ups whose callers timed out still count here, which bounds the threads; joining a
    // running look-up or reading a kept answer is not limited.
    if (shared->running >= kMostLookUpsRunning) {
      result.status = LookUpResult::Status::Failed;
      result.why =
          "more than " + std::to_string(kMostLookUpsRunning) + " look-ups are still unanswered";
      return result;
    }
    entry = std::make_shared<Entry>();
    entry->name = name;
    entry->bytes = name.size() + kEntryBytes;
    // Inserted before anything is counted, so a throw here leaves the totals right.
    shared->entries.emplace(name, entry);
    shared->bytes += entry->bytes;
    ++shared->running;
    try {
      shared->order.push_back(entry);
      std::thread([state = shared, entry] { Shared::resolve(state, entry); }).detach();
    } catch (const std::bad_alloc&) {
      --shared->running;
      shared->forget(entry);
      throw;
    } catch (...) {
      // The thread never ran, so its count is taken back here. The list may still hold the entry,
      // which trim() sweeps out later.
      --shared->running;
      shared->forget(entry);
      result.status = LookUpResult::Status::Failed;
      result.why = "a look-up cannot be started";
      return result;
    }
    shared->trim();
  }
  // A time-out leaves the look-up running, and a later call can use its answer. A finished entry
  // is returned even when the deadline has passed.
  if (!shared->changed.wait_until(hold, deadline, [&entry] { return entry->done; })) {
    result.status = LookUpResult::Status::TimedOut;
    result.why = "did not answer within the time-out";
    return result;
  }
  if (entry->error) {
    result.status = LookUpResult::Status::Failed;
    try {
      std::rethrow_exception(entry->error);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& thrown) {
      result.why = std::string("the resolver threw: ") + thrown.what();
    } catch (...) {
      result.why = "the resolver threw";
    }
    return result;
  }
  result.addresses = entry->addresses;
  return result;
}

}  // namespace foundation::httpproxy::pac
