// Makes the N-th allocation fail, for N = 1, 2, ... until an operation completes, and checks at
// every N that only std::bad_alloc or std::length_error escapes, that nothing leaks, that a failed
// append leaves the list and its storage as they were, and that a factory either throws or builds
// a selector that answers exactly what one built without failure answers.
//
// This binary replaces the global operator new and delete, so it is a test executable of its own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"
#include "selectors/environment_fixture.h"

namespace {

// Allocations still to succeed before exactly one fails; negative: none fails.
long allocationsBeforeFailure = -1;
bool failureInjected = false;
long liveAllocations = 0;

void* allocate(std::size_t size, std::size_t alignment) {
  if (allocationsBeforeFailure >= 0 && allocationsBeforeFailure-- == 0) {
    failureInjected = true;
    throw std::bad_alloc();
  }
  if (size == 0) size = 1;
  void* memory = nullptr;
  if (alignment <= alignof(std::max_align_t)) {
    memory = std::malloc(size);
  } else if (posix_memalign(&memory, alignment, size) != 0) {
    memory = nullptr;
  }
  if (memory == nullptr) throw std::bad_alloc();
  ++liveAllocations;
  return memory;
}

void release(void* memory) {
  if (memory == nullptr) return;
  --liveAllocations;
  std::free(memory);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size, 0); }
void* operator new[](std::size_t size) { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size, 0);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size, 0);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* memory) noexcept { release(memory); }
void operator delete[](void* memory) noexcept { release(memory); }
void operator delete(void* memory, std::size_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { release(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { release(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { release(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { release(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { release(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { release(memory); }

namespace foundation::httpproxy {
namespace {

// Long enough that no string fits the small-string buffer: every copy allocates.
const std::string kUser = "user-name-that-allocates";
const std::string kPassword = "password-that-allocates";

Proxy proxyWithCredentials(const std::string& host) {
  return Proxy(host, 3128, PasswordCredentials(kUser, kPassword));
}

// An entry as text, credentials included, so that lists compare whole.
std::string describe(const Proxy& proxy) {
  std::string text = proxy.getHost() + ":" + std::to_string(proxy.getPort());
  if (const ProxyCredentials* credentials = proxy.getCredentials()) {
    text += " " + credentials->getUsername() + ":" + credentials->getPassword();
  }
  return text;
}

std::vector<std::string> describe(const ProxyList& list) {
  std::vector<std::string> entries;
  for (const Proxy& proxy : list) entries.push_back(describe(proxy));
  return entries;
}

// Runs `attempt` with the N-th allocation failing, N = 0, 1, ..., until it runs through without
// reaching a failing allocation. `attempt` receives N and does its own checks. At every N only
// the two resource exceptions may escape, and the allocations live afterwards must be those live
// before. Returns the number of failure points, and prints it for the record.
int sweep(const std::string& name, const std::function<void(long)>& attempt) {
  for (long n = 0;; ++n) {
    const long liveBefore = liveAllocations;
    failureInjected = false;
    try {
      attempt(n);
    } catch (const std::exception& e) {
      ADD_FAILURE() << name << ": at failure point " << n << " " << e.what() << " escaped";
    }
    allocationsBeforeFailure = -1;
    EXPECT_EQ(liveAllocations, liveBefore) << name << ": leak at failure point " << n;
    if (!failureInjected) {
      std::cout << "[ failure points ] " << name << ": " << n << '\n';
      return static_cast<int>(n);
    }
    if (n > 100000) {
      ADD_FAILURE() << name << ": never completed";
      return -1;
    }
  }
}

// Arms the failure of the allocation after `n` successful ones, runs `operation` and disarms.
// Returns true when the operation returned; false when one of the two resource exceptions left
// it. Anything else escapes to sweep(), which reports it.
template <typename Operation>
bool underFailure(long n, Operation&& operation) {
  allocationsBeforeFailure = n;
  try {
    operation();
  } catch (const std::bad_alloc&) {
    allocationsBeforeFailure = -1;
    return false;
  } catch (const std::length_error&) {
    allocationsBeforeFailure = -1;
    return false;
  }
  allocationsBeforeFailure = -1;
  return true;
}

// Sweeps building one value into an empty slot; the value is checked once built, outside the
// window in which allocations fail.
template <typename T, typename Build, typename Check>
void sweepBuild(const std::string& name, Build build, Check check) {
  EXPECT_GT(sweep(name,
                  [&](long n) {
                    std::optional<T> slot;
                    const bool completed = underFailure(n, [&] { build(slot); });
                    if (completed) check(*slot);
                  }),
            0);
}

TEST(AllocationFailureTest, ProxyCopyAndAssignment) {
  const Proxy source = proxyWithCredentials("source-host-that-allocates");
  sweepBuild<Proxy>(
      "Proxy copy", [&](std::optional<Proxy>& slot) { slot.emplace(source); },
      [&](const Proxy& copy) { EXPECT_EQ(describe(copy), describe(source)); });
  EXPECT_GT(sweep("Proxy assignment",
                  [&](long n) {
                    Proxy target = proxyWithCredentials("target-host-that-allocates");
                    const std::string before = describe(target);
                    const bool completed = underFailure(n, [&] { target = source; });
                    EXPECT_EQ(describe(target), completed ? describe(source) : before);
                  }),
            0);
}

TEST(AllocationFailureTest, ListConstructors) {
  const Proxy a = proxyWithCredentials("first-host-that-allocates");
  const Proxy b = proxyWithCredentials("second-host-that-allocates");
  const std::vector<std::string> expected = {describe(a), describe(b), describe(Proxy::NO_PROXY)};
  sweepBuild<ProxyList>(
      "ProxyList(initializer_list)",
      [&](std::optional<ProxyList>& slot) {
        slot.emplace({a, b, Proxy::NO_PROXY});
      },
      [&](const ProxyList& list) { EXPECT_EQ(describe(list), expected); });
  sweepBuild<ProxyList>(
      "ProxyList(Proxy)", [&](std::optional<ProxyList>& slot) { slot.emplace(a); },
      [&](const ProxyList& list) { EXPECT_EQ(describe(list)[0], describe(a)); });
  const ProxyList three{a, b, Proxy::NO_PROXY};
  sweepBuild<ProxyList>(
      "ProxyList copy", [&](std::optional<ProxyList>& slot) { slot.emplace(three); },
      [&](const ProxyList& copy) { EXPECT_EQ(describe(copy), expected); });
}

// The two-entry list every append test starts from: with no spare room (so that any append must
// grow), or with room for six more entries. Assignment keeps the storage of the larger list.
ProxyList twoEntries(bool withRoom) {
  ProxyList list{proxyWithCredentials("a-host-that-allocates"),
                 proxyWithCredentials("b-host-that-allocates")};
  if (!withRoom) return list;
  const Proxy& d = Proxy::NO_PROXY;
  ProxyList roomy{d, d, d, d, d, d, d, d};
  roomy = list;
  return roomy;
}

// Sweeps one append: on failure the list keeps its entries, its storage and their credentials.
void sweepAppend(const std::string& name, bool withRoom,
                 const std::function<void(ProxyList&)>& append) {
  EXPECT_GT(sweep(name,
                  [&](long n) {
                    ProxyList list = twoEntries(withRoom);
                    const Proxy* storage = &*list.begin();
                    const ProxyCredentials* credentials = list.begin()->getCredentials();
                    const std::vector<std::string> before = describe(list);
                    const bool completed = underFailure(n, [&] { append(list); });
                    if (!completed) {
                      EXPECT_EQ(&*list.begin(), storage) << name << " moved the entries";
                      EXPECT_EQ(list.begin()->getCredentials(), credentials);
                      EXPECT_EQ(describe(list), before);
                    }
                  }),
            0);
}

TEST(AllocationFailureTest, AppendKeepsTheListAndItsStorageOnFailure) {
  const ProxyList other{proxyWithCredentials("other-a-host-that-allocates"),
                        proxyWithCredentials("other-b-host-that-allocates")};
  const Proxy single = proxyWithCredentials("single-host-that-allocates");
  for (const bool withRoom : {false, true}) {
    const std::string room = withRoom ? ", with room" : ", growing";
    sweepAppend("append(Proxy)" + room, withRoom, [&](ProxyList& list) { list.append(single); });
    sweepAppend("append(ProxyList)" + room, withRoom, [&](ProxyList& list) { list.append(other); });
    sweepAppend("append(ProxyList) of itself" + room, withRoom,
                [&](ProxyList& list) { list.append(list); });
  }
}

const std::vector<std::string> kUrls = {"http://www.example.com/index.html",
                                        "https://www.example.com:8443/a?b#c",
                                        "ftp://files.example.com/",
                                        "http://build.intra.example/",
                                        "http://h:abc/",
                                        "",
                                        "ws://x/"};

// What a selector answers for every URL of kUrls.
std::vector<std::vector<std::string>> behaviourOf(const ProxySelector& selector) {
  std::vector<std::vector<std::string>> answers;
  for (const std::string& url : kUrls) answers.push_back(describe(selector.select(url)));
  return answers;
}

// Sweeps a factory: at every failure point it either throws or builds a selector that answers
// exactly what `reference` answers.
void sweepFactory(const std::string& name,
                  const std::function<std::shared_ptr<ProxySelector>()>& factory) {
  const auto expected = behaviourOf(*factory());
  EXPECT_GT(sweep(name,
                  [&](long n) {
                    std::shared_ptr<ProxySelector> selector;
                    const bool completed = underFailure(n, [&] { selector = factory(); });
                    if (completed) {
                      EXPECT_EQ(behaviourOf(*selector), expected) << name;
                    }
                  }),
            0);
}

TEST(AllocationFailureTest, ConstantAndCompositeSelectors) {
  const Proxy proxy = proxyWithCredentials("constant-host-that-allocates");
  sweepFactory("thisProxySelector", [&] { return thisProxySelector(proxy); });
  sweepFactory("directConnectionSelector", [] { return directConnectionSelector(); });
  const auto first = thisProxySelector(proxy);
  const auto second = directConnectionSelector();
  sweepFactory("compositeProxySelector", [&] { return compositeProxySelector({first, second}); });

  const auto composite = compositeProxySelector({first, second, first});
  const auto expected = describe(composite->select("http://x/"));
  sweepBuild<ProxyList>(
      "composite select",
      [&](std::optional<ProxyList>& slot) { slot.emplace(composite->select("http://x/")); },
      [&](const ProxyList& answer) { EXPECT_EQ(describe(answer), expected); });
}

class SystemAllocationFailureTest : public EnvironmentFixture {
 protected:
  void SetUp() override {
    EnvironmentFixture::SetUp();
    set("http_proxy", "http://" + kUser + ":" + kPassword + "@http-proxy-that-allocates:3128");
    set("https_proxy", "https-proxy-that-allocates:8443");
    set("ftp_proxy", "ftp://ftp-proxy-that-allocates");
    set("no_proxy", "localhost, .intra.example,*.svc.cluster.local ,10.0.0.1");
  }
};

TEST_F(SystemAllocationFailureTest, FactoryThrowsOrBuildsTheWholeSelector) {
  sweepFactory("systemProxySelector", [] { return systemProxySelector(); });
}

TEST_F(SystemAllocationFailureTest, SelectThrowsAnswersOrFallsBackToDirect) {
  const auto selector = systemProxySelector();
  for (const char* url :
       {"https://www.example.com/", "http://build.intra.example/", "http://www.example.com/"}) {
    const auto expected = describe(selector->select(url));
    const std::vector<std::string> direct = {describe(Proxy::NO_PROXY)};
    sweepBuild<ProxyList>(
        std::string("system select ") + url,
        [&](std::optional<ProxyList>& slot) { slot.emplace(selector->select(url)); },
        [&](const ProxyList& answer) {
          // A failure while reading the URL falls back to the direct connection.
          if (describe(answer) != direct) {
            EXPECT_EQ(describe(answer), expected) << url;
          }
        });
  }
}

TEST(AllocationFailureTest, OverrideFactoryWithALookupThatAllocates) {
  const auto lookup = [](const std::string& name) {
    if (name == "QX_PROXY_HOST") return std::string("override-host-that-allocates");
    if (name == "QX_PROXY_PORT") return std::string("000000000000000000003128");
    if (name == "QX_PROXY_USERNAME") return kUser;
    return kPassword;
  };
  sweepFactory("environmentVariableOverrideProxySelector",
               [&] { return environmentVariableOverrideProxySelector(lookup); });
}

}  // namespace
}  // namespace foundation::httpproxy
