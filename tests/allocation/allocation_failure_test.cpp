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
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "httpproxy/httpproxy.h"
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

// ---- The C interface: every failing allocation is HTTPPROXY_ERROR_NO_MEMORY, nothing leaks ----

// An answer of the C interface as describe() writes a C++ one.
std::vector<std::string> describe(const httpproxy_list* list) {
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < httpproxy_list_size(list); ++i) {
    std::string text = std::string(httpproxy_list_host(list, i)) + ":" +
                       std::to_string(httpproxy_list_port(list, i));
    if (const char* username = httpproxy_list_username(list, i)) {
      text += std::string(" ") + username + ":" + httpproxy_list_password(list, i);
    }
    entries.push_back(text);
  }
  return entries;
}

// What a C selector answers for every URL of kUrls.
std::vector<std::vector<std::string>> behaviourOf(const httpproxy_selector* selector) {
  std::vector<std::vector<std::string>> answers;
  for (const std::string& url : kUrls) {
    httpproxy_list* list = nullptr;
    EXPECT_EQ(httpproxy_select(selector, url.c_str(), &list), HTTPPROXY_OK);
    answers.push_back(describe(list));
    httpproxy_list_free(list);
  }
  return answers;
}

// Runs `call` with the allocation after `n` successful ones failing, and returns its status:
// HTTPPROXY_ERROR_NO_MEMORY, only where the failure was reached, or HTTPPROXY_OK, where it was
// not or where the library goes on without that allocation (a string's shrink_to_fit()), which
// the caller then checks by the result.
template <typename Call>
httpproxy_status statusUnderFailure(const std::string& name, long n, Call&& call) {
  allocationsBeforeFailure = n;
  const httpproxy_status status = call();
  allocationsBeforeFailure = -1;
  if (status != HTTPPROXY_OK) {
    EXPECT_EQ(status, HTTPPROXY_ERROR_NO_MEMORY) << name << " at failure point " << n;
    EXPECT_TRUE(failureInjected) << name << " at failure point " << n;
  }
  return status;
}

// Sweeps a C factory: it fails with HTTPPROXY_ERROR_NO_MEMORY and builds nothing, or builds a
// selector that answers exactly what one built without failure answers.
void sweepCFactory(const std::string& name,
                   const std::function<httpproxy_status(httpproxy_selector**)>& factory) {
  httpproxy_selector* reference = nullptr;
  ASSERT_EQ(factory(&reference), HTTPPROXY_OK) << name;
  const auto expected = behaviourOf(reference);
  httpproxy_selector_free(reference);
  EXPECT_GT(
      sweep(name,
            [&](long n) {
              httpproxy_selector* selector = nullptr;
              if (statusUnderFailure(name, n, [&] { return factory(&selector); }) == HTTPPROXY_OK) {
                EXPECT_EQ(behaviourOf(selector), expected) << name;
              } else {
                EXPECT_EQ(selector, nullptr) << name;
              }
              httpproxy_selector_free(selector);
            }),
      0);
}

// `expected` with the library reading's answer in one line of the readings replaced by DIRECT,
// where that gives `text`; else `expected` unchanged.
std::string withDirectFallback(const std::string& text, const std::string& expected) {
  const std::string marker = "\tlibrary PROXY ";
  for (std::size_t at = expected.find(marker); at != std::string::npos;
       at = expected.find(marker, at + 1)) {
    const std::size_t end = expected.find(" | ", at);
    if (end == std::string::npos) break;
    std::string fallen = expected;
    fallen.replace(at, end - at, "\tlibrary DIRECT");
    if (fallen == text) return fallen;
  }
  return expected;
}

const char* overrideLookup(void*, const char* name) {
  const std::string variable = name;
  if (variable == "QX_PROXY_HOST") return "override-host-that-allocates";
  if (variable == "QX_PROXY_PORT") return "000000000000000000003128";
  if (variable == "QX_PROXY_USERNAME") return kUser.c_str();
  return kPassword.c_str();
}

TEST_F(SystemAllocationFailureTest, EveryCFactoryFailsWithNoMemoryOrBuildsTheWholeSelector) {
  for (const char* reading : {static_cast<const char*>(nullptr), "curl", "go-1.19", "python"}) {
    sweepCFactory(
        std::string("httpproxy_system_selector_new ") + (reading ? reading : "NULL"),
        [&](httpproxy_selector** out) { return httpproxy_system_selector_new(reading, out); });
  }
  sweepCFactory("httpproxy_this_proxy_selector_new", [](httpproxy_selector** out) {
    return httpproxy_this_proxy_selector_new("http://constant-host-that-allocates:3128", out);
  });
  sweepCFactory("httpproxy_direct_selector_new", httpproxy_direct_selector_new);
  sweepCFactory("httpproxy_override_selector_new", [](httpproxy_selector** out) {
    return httpproxy_override_selector_new(overrideLookup, nullptr, out);
  });
  httpproxy_selector* children[2] = {};
  ASSERT_EQ(httpproxy_override_selector_new(overrideLookup, nullptr, &children[0]), HTTPPROXY_OK);
  ASSERT_EQ(httpproxy_system_selector_new(nullptr, &children[1]), HTTPPROXY_OK);
  sweepCFactory("httpproxy_composite_selector_new", [&](httpproxy_selector** out) {
    return httpproxy_composite_selector_new(children, 2, out);
  });
  httpproxy_selector_free(children[0]);
  httpproxy_selector_free(children[1]);
}

// KDE's settings in a temporary home, manual with credentials, read by the C desktop factory
// under every failing allocation. (GNOME's reading of its schemas makes thousands of failure
// points: the C call's part, the same for both, is swept here.)
TEST_F(SystemAllocationFailureTest, CDesktopFactoryFailsWithNoMemoryOrBuildsTheWholeSelector) {
  std::string root = "/tmp/httpproxy-allocation-desktop-XXXXXX";
  ASSERT_NE(::mkdtemp(root.data()), nullptr);
  std::ofstream(root + "/kioslaverc")
      << "[Proxy Settings]\nProxyType=1\nhttpProxy=http://" << kUser << ":" << kPassword
      << "@kde-proxy-that-allocates 3128\nNoProxyFor=.intra.example,10.0.0.0/8\n";
  for (const char* name : {"XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"}) unset(name);
  set("HOME", root);
  set("XDG_CONFIG_HOME", root);
  sweepCFactory("httpproxy_desktop_selector_new", [](httpproxy_selector** out) {
    return httpproxy_desktop_selector_new("kde", nullptr, out);
  });
  std::filesystem::remove_all(root);
}

// The library's own reading alone, whose answers the C lists share with the selector: the list
// and its texts are all that is allocated, and a failure leaves nothing, or the kept answer.
TEST_F(SystemAllocationFailureTest, CSelectOfTheLibraryReadingFailsWithNoMemoryOrAnswersExactly) {
  httpproxy_selector* selector = nullptr;
  ASSERT_EQ(httpproxy_system_selector_new(nullptr, &selector), HTTPPROXY_OK);
  httpproxy_list* kept = nullptr;
  ASSERT_EQ(httpproxy_list_new(&kept), HTTPPROXY_OK);
  for (const char* url : {"http://www.example.com/", "https://www.example.com/a-long-path",
                          "http://build.intra.example/"}) {
    httpproxy_list* reference = nullptr;
    ASSERT_EQ(httpproxy_select(selector, url, &reference), HTTPPROXY_OK);
    const std::vector<std::string> expected = describe(reference);
    httpproxy_list_free(reference);
    EXPECT_GT(sweep(std::string("httpproxy_select, shared ") + url,
                    [&](long n) {
                      httpproxy_list* list = nullptr;
                      if (statusUnderFailure(url, n, [&] {
                            return httpproxy_select(selector, url, &list);
                          }) == HTTPPROXY_OK) {
                        EXPECT_EQ(describe(list), expected) << url;
                      } else {
                        EXPECT_EQ(list, nullptr);
                      }
                      httpproxy_list_free(list);
                    }),
              0);
    ASSERT_EQ(httpproxy_select_into(selector, "https://held.example/", kept), HTTPPROXY_OK);
    const std::vector<std::string> held = describe(kept);
    const auto points = sweep(std::string("httpproxy_select_into, shared ") + url, [&](long n) {
      if (statusUnderFailure(url, n, [&] { return httpproxy_select_into(selector, url, kept); }) ==
          HTTPPROXY_OK) {
        EXPECT_EQ(describe(kept), expected) << url;
      } else {
        EXPECT_EQ(describe(kept), held) << url;
      }
      ASSERT_EQ(httpproxy_select_into(selector, "https://held.example/", kept), HTTPPROXY_OK);
    });
    // Only credentials are copied out: a shared answer without them allocates nothing.
    if (expected[0].find(' ') != std::string::npos) {
      EXPECT_GT(points, 0) << url;
    } else {
      EXPECT_EQ(points, 0) << url;
    }
  }
  // The answers outlive their selector.
  httpproxy_list* answer = nullptr;
  ASSERT_EQ(httpproxy_select(selector, "http://www.example.com/", &answer), HTTPPROXY_OK);
  const std::vector<std::string> before = describe(answer);
  httpproxy_selector_free(selector);
  EXPECT_EQ(describe(answer), before);
  httpproxy_list_free(answer);
  httpproxy_list_free(kept);
}

TEST_F(SystemAllocationFailureTest, CSelectAndTextsFailWithNoMemoryAndLeakNothing) {
  httpproxy_selector* children[2] = {};
  httpproxy_selector* selector = nullptr;
  ASSERT_EQ(httpproxy_override_selector_new(overrideLookup, nullptr, &children[0]), HTTPPROXY_OK);
  ASSERT_EQ(httpproxy_system_selector_new(nullptr, &children[1]), HTTPPROXY_OK);
  ASSERT_EQ(httpproxy_composite_selector_new(children, 2, &selector), HTTPPROXY_OK);
  httpproxy_selector_free(children[0]);
  httpproxy_selector_free(children[1]);
  for (const char* url : {"http://www.example.com/", "https://www.example.com/a-long-path"}) {
    httpproxy_list* reference = nullptr;
    ASSERT_EQ(httpproxy_select(selector, url, &reference), HTTPPROXY_OK);
    const std::vector<std::string> expected = describe(reference);
    httpproxy_list_free(reference);
    EXPECT_GT(sweep(std::string("httpproxy_select ") + url,
                    [&](long n) {
                      httpproxy_list* list = nullptr;
                      allocationsBeforeFailure = n;
                      const httpproxy_status status = httpproxy_select(selector, url, &list);
                      allocationsBeforeFailure = -1;
                      if (status == HTTPPROXY_OK) {
                        // A failure while reading the URL falls back to the direct connection,
                        // after the override's proxy.
                        const std::vector<std::string> answer = describe(list);
                        if (answer != expected) {
                          EXPECT_TRUE(failureInjected) << url;
                          EXPECT_EQ(answer, (std::vector<std::string>{expected[0], ":0"}));
                        }
                      } else {
                        EXPECT_TRUE(failureInjected);
                        EXPECT_EQ(status, HTTPPROXY_ERROR_NO_MEMORY);
                        EXPECT_EQ(list, nullptr);
                      }
                      httpproxy_list_free(list);
                    }),
              0);
  }
  // Into a kept list: on failure it keeps the answer it held.
  httpproxy_list* kept = nullptr;
  ASSERT_EQ(httpproxy_list_new(&kept), HTTPPROXY_OK);
  ASSERT_EQ(httpproxy_select_into(selector, "http://www.example.com/", kept), HTTPPROXY_OK);
  const std::vector<std::string> held = describe(kept);
  EXPECT_GT(sweep("httpproxy_select_into",
                  [&](long n) {
                    const char* url = "https://www.example.com/a-long-path-into-a-kept-list";
                    if (statusUnderFailure("httpproxy_select_into", n, [&] {
                          return httpproxy_select_into(selector, url, kept);
                        }) != HTTPPROXY_OK) {
                      EXPECT_EQ(describe(kept), held);
                    }
                    // Back to the answer held, built outside the window.
                    ASSERT_EQ(httpproxy_select_into(selector, "http://www.example.com/", kept),
                              HTTPPROXY_OK);
                  }),
            0);
  httpproxy_list_free(kept);

  httpproxy_list* answer = nullptr;
  ASSERT_EQ(httpproxy_select(selector, "http://www.example.com/", &answer), HTTPPROXY_OK);
  char* written = httpproxy_list_text(answer);
  ASSERT_NE(written, nullptr);
  const std::string expectedText = written;
  httpproxy_free(written);
  EXPECT_GT(sweep("httpproxy_list_text",
                  [&](long n) {
                    allocationsBeforeFailure = n;
                    char* text = httpproxy_list_text(answer);
                    allocationsBeforeFailure = -1;
                    if (failureInjected) {
                      EXPECT_EQ(text, nullptr);
                    } else {
                      EXPECT_EQ(text, expectedText);
                    }
                    httpproxy_free(text);
                  }),
            0);
  EXPECT_GT(sweep("httpproxy_list_urls",
                  [&](long n) {
                    char** urls = nullptr;
                    if (statusUnderFailure("httpproxy_list_urls", n, [&] {
                          return httpproxy_list_urls(answer, &urls);
                        }) == HTTPPROXY_OK) {
                      EXPECT_EQ(std::string(urls[0]), "http://override-host-that-allocates:3128");
                      EXPECT_EQ(urls[3], nullptr);
                    } else {
                      EXPECT_EQ(urls, nullptr);
                    }
                    httpproxy_free(urls);
                  }),
            0);
  httpproxy_list_free(answer);
  httpproxy_selector_free(selector);

  // The diagnostics: NO_MEMORY, or the whole text.
  const auto sweepText = [](const std::string& name,
                            const std::function<httpproxy_status(char**)>& call) {
    char* reference = nullptr;
    ASSERT_EQ(call(&reference), HTTPPROXY_OK) << name;
    const std::string expected = reference;
    httpproxy_free(reference);
    EXPECT_GT(
        sweep(name,
              [&](long n) {
                char* text = nullptr;
                if (statusUnderFailure(name, n, [&] { return call(&text); }) == HTTPPROXY_OK) {
                  // The findings compare the readings by their select(), whose failure while
                  // reading a URL falls back to the direct connection, as above.
                  EXPECT_EQ(text, failureInjected ? withDirectFallback(text, expected) : expected)
                      << name << " at failure point " << n;
                } else {
                  EXPECT_EQ(text, nullptr);
                }
                httpproxy_free(text);
              }),
        0);
  };
  for (const char* reading : {static_cast<const char*>(nullptr), "go"}) {
    const std::string name = reading ? reading : "NULL";
    sweepText("httpproxy_explain " + name, [&](char** text) {
      return httpproxy_explain(reading, "http://www.example.com/", text);
    });
    sweepText("httpproxy_check " + name,
              [&](char** text) { return httpproxy_check(reading, overrideLookup, nullptr, text); });
  }
}

}  // namespace
}  // namespace foundation::httpproxy
