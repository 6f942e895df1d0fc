// The PAC selector's processes and deadlines: a pool of helpers whose lives are the selector's
// alone, look-ups that hold no one past their deadline, and a sandbox with no executable memory,
// no capability and no network.
#include "pac/helper_children.h"
#include "pac/look_up.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "httpproxy/pac.h"
#include "pac/protocol.h"
#include "proxy_list_entries.h"

namespace foundation::httpproxy {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The fixed address and the in-process resolver keep the answers apart from the machine's own
// network. A name other than intranet.example gets an empty list, which is a look-up that found
// nothing and not a failure. The tests change their own copy of the result.
PacOptions lifeOptions() {
  PacOptions options;
  options.helperPath = HTTPPROXY_PAC_HELPER;
  options.timeout = 1000ms;
  options.myIpAddress = "10.9.8.7";
  options.resolver = [](const std::string& name) -> std::vector<std::string> {
    if (name == "intranet.example") return {"10.1.2.3"};
    return {};
  };
  return options;
}

// Answers "PROXY <host>:1", after spinning for ever for the host "spin".
const char* const kEcho =
    "function FindProxyForURL(u, host) {\n"
    "  if (host == 'spin') while (true) {}\n"
    "  if (host.indexOf('look.') == 0) dnsResolve(host);\n"
    "  return 'PROXY ' + host + ':1';\n"
    "}\n";

// Compares the whole list, so an empty answer or an additional entry counts as wrong. It suits
// scripts that echo the host: for a.example the list must be exactly one proxy, a.example at port
// 1.
bool answers(const PacSelector& selector, const std::string& host) {
  return entriesOf(selector.select("http://" + host + "/")) == std::vector<Proxy>{Proxy(host, 1)};
}

// The helpers of this process: its children named after the helper, zombies left out.
std::vector<pid_t> helpers() { return pacHelperChildren(false); }

// Gives "" when the process is gone or has no such field. The colon in the comparison keeps a
// field from matching a longer name. For CapEff the colon stands at index 6, so the value is
// searched from index 7, past the tab.
std::string statusField(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) {
      const std::size_t value = line.find_first_not_of(" \t", field.size() + 1);
      return value == std::string::npos ? "" : line.substr(value);
    }
  }
  return "";
}

// The steady clock keeps a change of the system time out of the measurements. The cast cuts off
// fractions, so 349.9 ms counts as 349.
std::chrono::milliseconds since(Clock::time_point started) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
}

// The script returns the URL it was given, so the returned text shows exactly what reached it. In
// the https row both columns are the same: that scheme loses its path even without the option. The
// port in the first row is part of the origin and stays.
TEST(PacLife, HideEveryPathShowsTheScriptEveryURLAsItsOriginAlone) {
  const char* const script = "function FindProxyForURL(url, host) { return 'PROXY ' + url; }";
  PacExtraOptions extra;
  extra.hideEveryPath = true;
  const auto hiding = pacProxySelector(script, lifeOptions(), extra);
  const auto plain = pacProxySelector(script, lifeOptions());
  for (const auto& [url, hidden, shown] :
       {std::tuple<const char*, const char*, const char*>{
            "http://www.example.com:8080/a/b?token=1", "http://www.example.com:8080/",
            "http://www.example.com:8080/a/b?token=1"},
        {"ftp://files.example/pub/x", "ftp://files.example/", "ftp://files.example/pub/x"},
        {"https://bank.example/account", "https://bank.example/", "https://bank.example/"}}) {
    EXPECT_EQ(hiding->evaluate(url).returned, std::string("PROXY ") + hidden) << url;
    EXPECT_EQ(plain->evaluate(url).returned, std::string("PROXY ") + shown) << url;
  }
}

// The bound of 350 ms lies between the 150 ms deadline and the resolver's 400 ms. An evaluation
// that waited for the resolver would therefore break it, while a slow machine still has 200 ms to
// spare.
TEST(PacLife, ASlowResolverFailsTheEvaluationAtItsDeadline) {
  PacOptions options = lifeOptions();
  options.timeout = 150ms;
  options.resolver = [](const std::string&) {
    std::this_thread::sleep_for(400ms);
    return std::vector<std::string>{"10.0.0.1"};
  };
  const auto selector = pacProxySelector(kEcho, options);
  const auto started = Clock::now();
  const PacEvaluation evaluation = selector->evaluate("http://look.slow.example/");
  EXPECT_LT(since(started), 350ms);
  EXPECT_TRUE(evaluation.failed);
  EXPECT_NE(evaluation.failure.find("look.slow.example"), std::string::npos) << evaluation.failure;
  // Meanwhile, a URL that looks nothing up is answered.
  EXPECT_TRUE(answers(*selector, "plain.example"));
}

// A look-up still running when the program forks is the parent's: the child neither waits for it
// nor counts it, and its selector ends.
TEST(PacLife, AForkedChildOwesNothingToTheParentsLookUps) {
  // ThreadSanitizer ends a child that starts a thread after its parent forked with threads.
  if (dlsym(RTLD_DEFAULT, "__tsan_init") != nullptr) GTEST_SKIP() << "not under ThreadSanitizer";
  // The evaluation gives up after about 100 ms while the resolver sleeps for 300, so the fork
  // falls in the middle of a look-up.
  PacOptions options = lifeOptions();
  options.timeout = 100ms;
  options.resolver = [](const std::string&) {
    std::this_thread::sleep_for(300ms);
    return std::vector<std::string>{"10.0.0.1"};
  };
  auto selector = pacProxySelector(kEcho, options);
  EXPECT_TRUE(selector->evaluate("http://look.slow.example/").failed);
  // A fork copies only the calling thread. The thread that runs the look-up does not exist in the
  // child, and a child that waited for it would wait for ever.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool answered = answers(*selector, "plain.example") &&
                          selector->evaluate("http://look.slow.example/").failed;
    // Destroyed by hand, because _exit runs no destructors and the end of the selector in the
    // child is part of what is tested. _exit also keeps the child from running the test program's
    // own exit handlers.
    selector.reset();
    _exit(answered ? 0 : 1);
  }
  int status = -1;
  const auto started = Clock::now();
  // Polls instead of blocking, so that a child that hangs becomes a failed check after three
  // seconds and not a test that never ends. A child killed below has not exited normally, so
  // WIFEXITED is false for it.
  while (waitpid(child, &status, WNOHANG) == 0 && since(started) < 3s) {
    std::this_thread::sleep_for(10ms);
  }
  if (since(started) >= 3s) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The two evaluations after the failure would go wrong if a reply to the failed look-up were
// missing or left over. The second of them looks a name up again, over the same exchange that
// failed before.
TEST(PacLife, AThrowingResolverFailsThatEvaluationAndTheHelperStaysInStep) {
  PacOptions options = lifeOptions();
  options.resolver = [](const std::string& name) -> std::vector<std::string> {
    if (name == "look.down.example") throw std::runtime_error("the resolver is down");
    return {"10.0.0.1"};
  };
  const auto selector = pacProxySelector(kEcho, options);
  const std::vector<pid_t> before = helpers();
  PacEvaluation evaluation;
  EXPECT_NO_THROW(evaluation = selector->evaluate("http://look.down.example/"));
  EXPECT_TRUE(evaluation.failed);
  EXPECT_TRUE(evaluation.answer.empty());
  EXPECT_NE(evaluation.failure.find("the resolver is down"), std::string::npos)
      << evaluation.failure;
  EXPECT_TRUE(answers(*selector, "plain.example"));
  EXPECT_TRUE(answers(*selector, "look.up.example"));
  // The same PID before and after shows that the helper was kept and not quietly replaced.
  EXPECT_EQ(helpers(), before);
}

TEST(PacLife, AThrowingClockFailsThatEvaluation) {
  PacOptions options = lifeOptions();
  // Held by a shared pointer so that copies of the clock function count together. Only the first
  // call throws, and the test needs that call to come from the first evaluation: a call while the
  // selector is built would use the exception up.
  auto calls = std::make_shared<std::atomic<int>>(0);
  options.clock = [calls] {
    if (++*calls == 1) throw std::runtime_error("no clock");
    return std::chrono::system_clock::now();
  };
  const auto selector = pacProxySelector(kEcho, options);
  PacEvaluation evaluation;
  EXPECT_NO_THROW(evaluation = selector->evaluate("http://a.example/"));
  EXPECT_TRUE(evaluation.failed);
  EXPECT_TRUE(answers(*selector, "b.example"));
}

// The host carries the length: n253 gives an array of 254 empty elements, and joining them puts
// 253 letters between them. 253 is the longest name that gets through, and 254 the first that is
// refused.
TEST(PacLife, ANameLongerThanDNSCanCarryNeverReachesTheResolver) {
  PacOptions options = lifeOptions();
  auto asked = std::make_shared<std::atomic<int>>(0);
  options.resolver = [asked](const std::string&) {
    ++*asked;
    return std::vector<std::string>{"10.0.0.1"};
  };
  const auto selector = pacProxySelector(
      "function FindProxyForURL(u, host) {\n"
      "  var name = new Array(Number(host.substring(1)) + 1).join('a');\n"
      "  return String(dnsResolve(name));\n"
      "}\n",
      options);
  EXPECT_EQ(selector->evaluate("http://n253/").returned, "10.0.0.1");
  EXPECT_EQ(asked->load(), 1);
  for (const char* host : {"n254", "n65536", "n100000"}) {
    const PacEvaluation evaluation = selector->evaluate(std::string("http://") + host + "/");
    // The text "null" is String(null): the script sees a look-up that found nothing, and the
    // evaluation goes on.
    EXPECT_EQ(evaluation.returned, "null") << host;
    ASSERT_EQ(evaluation.lookUps.size(), 1u) << host;
    // The record of the look-up holds a shortened name, so a script that asks for 100000 letters
    // does not get them all stored in the result.
    EXPECT_LE(evaluation.lookUps[0].name.size(), 256u) << host;
  }
  EXPECT_EQ(asked->load(), 1);
}

TEST(PacLife, TheLookUpCacheIsBoundedInBytes) {
  auto asked = std::make_shared<std::atomic<int>>(0);
  pac::NameLookUps lookUps([asked](const std::string& name) {
    ++*asked;
    // The first name starts with 'f' and gets these three entries, of which two are addresses and
    // are kept. A name that starts with 'n' gets 62 more, 65 in all, and 64 remain once the
    // invalid one is dropped.
    std::vector<std::string> addresses{"10.0.0.1", "2001:db8::1", "not an address"};
    // Most names have 64 addresses, as many as are kept.
    for (int i = 0; name[0] == 'n' && i < 62; ++i)
      addresses.push_back("10.0.1." + std::to_string(i));
    return addresses;
  });
  // A function and not a fixed time, so that each look-up has two seconds of its own. One shared
  // deadline could run out during the 600 look-ups below.
  const auto deadline = [] { return Clock::now() + 2s; };
  const std::string first = std::string(240, 'f') + ".example";
  pac::LookUpResult found = lookUps.find(first, deadline());
  EXPECT_EQ(found.addresses, (std::vector<std::string>{"10.0.0.1", "2001:db8::1"}));
  EXPECT_EQ(lookUps.find(first, deadline()).addresses, found.addresses);
  EXPECT_EQ(asked->load(), 1);  // from the cache
  // Nearly two megabytes of names and addresses, more than the cache holds.
  for (int i = 0; i < 600; ++i) {
    (void)lookUps.find(std::string(240, 'n') + std::to_string(i), deadline());
  }
  EXPECT_LE(lookUps.cachedBytes(), pac::kMostCachedBytes);
  // The lower bound catches a cache that meets its limit by keeping next to nothing.
  EXPECT_GT(lookUps.cachedBytes(), pac::kMostCachedBytes / 2);
  const int before = asked->load();
  (void)lookUps.find(first, deadline());
  EXPECT_EQ(asked->load(), before + 1);  // the oldest went first
}

// Spinning holds a helper for the full 1000 ms timeout. A thread that queued behind it would wait
// about 950 ms, so the 500 ms limit tells waiting from answering. The eight threads ask for 160
// different hosts in all.
TEST(PacLife, ASpinningEvaluationMakesNoOtherThreadWaitOrFail) {
  const auto selector = pacProxySelector(kEcho, lifeOptions());
  std::thread spinning([&] { EXPECT_TRUE(selector->evaluate("http://spin/").failed); });
  // Gives the spinning evaluation time to take its helper before the others start.
  std::this_thread::sleep_for(50ms);
  std::atomic<int> wrong{0};
  std::atomic<long> slowest{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        const auto started = Clock::now();
        if (!answers(*selector, "h" + std::to_string(t) + "-" + std::to_string(i))) ++wrong;
        slowest = std::max<long>(slowest, static_cast<long>(since(started).count()));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  spinning.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LT(slowest.load(), 500);
  EXPECT_LE(helpers().size(), PacExtraOptions{}.maxHelpers);
}

// Three evaluations spin with room for two helpers. The count is taken at 150 ms, half of the 300
// ms timeout, when the helpers have started and none has yet been ended for being late.
TEST(PacLife, ThePoolGrowsNoFurtherThanItsLimit) {
  PacExtraOptions extra;
  extra.maxHelpers = 2;
  PacOptions options = lifeOptions();
  options.timeout = 300ms;
  const auto selector = pacProxySelector(kEcho, options, extra);
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) threads.emplace_back([&] { (void)selector->select("http://spin/"); });
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(helpers().size(), 2u);
  for (std::thread& thread : threads) thread.join();
}

// The top level needs 300 ms and an evaluation has 250, so one that waits for a fresh helper from
// the start can fail. Up to two failures after each kill are accepted. If the start were given up
// along with the evaluation, no number of tries would help.
TEST(PacLife, AScriptWithACostlyTopLevelKeepsAnsweringAfterKills) {
  PacOptions options = lifeOptions();
  options.timeout = 250ms;
  // The top level takes longer than an evaluation may.
  const auto selector = pacProxySelector(
      std::string("var t = Date.now(); while (Date.now() - t < 300) {}\n") + kEcho, options);
  for (int kill = 0; kill < 2; ++kill) {
    EXPECT_TRUE(selector->evaluate("http://spin/").failed);
    int tries = 0;
    while (tries < 3 && !answers(*selector, "after.example")) ++tries;
    EXPECT_LT(tries, 3) << "after kill " << kill;
  }
}

// On Linux a parent-death signal follows the thread that created the child, not the whole process.
// A helper tied to its creator that way would die as soon as this thread ends, and the pause
// leaves time for that to show.
TEST(PacLife, ASelectorBuiltInAThreadThatEndedKeepsWorking) {
  std::shared_ptr<PacSelector> selector;
  std::thread([&] { selector = pacProxySelector(kEcho, lifeOptions()); }).join();
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(answers(*selector, "first.example"));
  EXPECT_TRUE(answers(*selector, "second.example"));
}

TEST(PacLife, ADeadIdleHelperCostsNoEvaluation) {
  auto selector = pacProxySelector(kEcho, lifeOptions());
  const std::vector<pid_t> before = helpers();
  ASSERT_EQ(before.size(), 1u);
  kill(before[0], SIGKILL);
  // Lets the kill take effect first, so that the evaluation meets a helper that is already dead.
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(answers(*selector, "first.example"));
  // Zombies are not counted, so the one helper found here is the replacement.
  EXPECT_EQ(helpers().size(), 1u);
  selector.reset();
  // Checked with no pause: destroying the selector has to end its helpers before it returns.
  EXPECT_TRUE(helpers().empty());
}

// The write to a dead helper's pipe raises SIGPIPE: it reaches neither a thread that blocks the
// signal (as one pending) nor one that does not (ending the test), and a SIGPIPE that was pending
// before stays.
TEST(PacLife, ADeadHelpersPipeLeavesNoSignalBehind) {
  sigset_t pipeSignal;
  sigset_t before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  const auto pending = [] {
    sigset_t set;
    sigpending(&set);
    return sigismember(&set, SIGPIPE) == 1;
  };
  // A blocked signal stays pending instead of being delivered, which makes a stray SIGPIPE visible
  // to the check below. The old mask is kept for the end of the test.
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &pipeSignal, &before), 0);
  for (const bool pendingBefore : {false, true}) {
    auto selector = pacProxySelector(kEcho, lifeOptions());
    if (pendingBefore) pthread_kill(pthread_self(), SIGPIPE);
    const std::vector<pid_t> running = helpers();
    ASSERT_EQ(running.size(), 1u);
    kill(running[0], SIGKILL);
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(answers(*selector, "first.example"));
    EXPECT_EQ(pending(), pendingBefore);
  }
  const timespec now{0, 0};
  // The second round leaves its own SIGPIPE pending. It has to be taken out before the old mask
  // returns, or it would be delivered at that moment and, by default, end the process. The zero
  // timeout makes the loop stop once nothing is pending.
  while (sigtimedwait(&pipeSignal, nullptr, &now) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

TEST(PacLife, ANulByteIsAnsweredHereAndCostsNoHelper) {
  const auto selector = pacProxySelector(kEcho, lifeOptions());
  const std::vector<pid_t> before = helpers();
  // The length is given because a plain literal would end at the NUL. It counts 7 bytes for the
  // scheme, 3 for a, NUL and b, 8 for .example and 1 for the slash: 19.
  const PacEvaluation evaluation = selector->evaluate(std::string("http://a\0b.example/", 19));
  EXPECT_TRUE(evaluation.failed);
  EXPECT_NE(evaluation.failure.find("NUL"), std::string::npos) << evaluation.failure;
  EXPECT_TRUE(answers(*selector, "next.example"));
  EXPECT_EQ(helpers(), before);
}

TEST(PacLife, AHelperWhoseHeapIsFullIsReplaced) {
  PacOptions options = lifeOptions();
  // 8 MiB. The host h0.example has 10 characters and doubles 14 times to 163840, so at one byte a
  // character 51 such strings fill the heap.
  options.memoryLimit = 8u << 20;
  // A cache of every host the script sees, 128 kB each, which fills the heap in about fifty.
  const auto selector = pacProxySelector(
      "var seen = {};\n"
      "function FindProxyForURL(u, host) {\n"
      "  var s = host;\n"
      "  while (s.length < 131072) s += s;\n"
      "  seen[host] = s;\n"
      "  return 'PROXY ' + host + ':1';\n"
      "}\n",
      options);
  int failed = 0;
  std::string failure;
  for (int i = 0; i < 150; ++i) {
    const PacEvaluation evaluation =
        selector->evaluate("http://h" + std::to_string(i) + ".example/");
    if (evaluation.failed) {
      ++failed;
      failure = evaluation.failure;
    }
  }
  EXPECT_GE(failed, 1);
  // 150 hosts fill the heap about three times. The limit of six leaves about two failed
  // evaluations for each full heap, and a helper that stayed in use after filling up would exceed
  // it.
  EXPECT_LE(failed, 6);
  EXPECT_NE(failure.find("heap"), std::string::npos) << failure;
  EXPECT_TRUE(answers(*selector, "last.example"));
}

TEST(PacLife, TheSelectorsDescriptorsAreNeverStandardOnes) {
  // Standard input, output and error closed while the selector is built and used.
  int saved[3];
  // The copies go to 10 or above, clear of the numbers under test, and close on exec so that the
  // helper does not inherit them. New descriptors take the lowest free number, so from here on an
  // ordinary open or socket would get 0, 1 or 2.
  for (int fd = 0; fd < 3; ++fd) {
    saved[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
  }
  std::vector<int> open;
  // Results are collected here and checked after the streams are back, since a failed check would
  // otherwise have nowhere to print.
  bool answered = false;
  {
    PacOptions options = lifeOptions();
    options.myIpAddress.clear();  // the source address is found with a socket too
    const auto selector = pacProxySelector(kEcho, options);
    answered = answers(*selector, "a.example") && answers(*selector, "look.b.example");
    for (int fd = 0; fd < 3; ++fd) {
      if (fcntl(fd, F_GETFD) >= 0) open.push_back(fd);
    }
  }
  for (int fd = 0; fd < 3; ++fd) {
    dup2(saved[fd], fd);
    close(saved[fd]);
  }
  EXPECT_TRUE(answered);
  // The message is evaluated only when the check fails, so front() is never called on an empty
  // vector.
  EXPECT_TRUE(open.empty()) << open.front();
}

// What a helper holds: no capability, and, where the kernel allows it, a network of its own.
TEST(PacLife, TheHelperHoldsNoCapabilityAndNoNetwork) {
  const auto selector = pacProxySelector(kEcho, lifeOptions());
  const std::vector<pid_t> running = helpers();
  ASSERT_EQ(running.size(), 1u);
  for (const char* set : {"CapInh", "CapPrm", "CapEff", "CapAmb"}) {
    EXPECT_EQ(statusField(running[0], set), "0000000000000000") << set;
  }
  // Dropping the bounding set takes a privilege that an ordinary user lacks, so it is checked for
  // root alone.
  if (geteuid() == 0) {
    EXPECT_EQ(statusField(running[0], "CapBnd"), "0000000000000000");
  }
  // --check-sandbox says whether a helper has a network namespace of its own, as this one has.
  char own[64] = "";
  char theirs[64] = "";
  ASSERT_GT(readlink("/proc/self/ns/net", own, sizeof own - 1), 0);
  ASSERT_GT(readlink(("/proc/" + std::to_string(running[0]) + "/ns/net").c_str(), theirs,
                     sizeof theirs - 1),
            0);
  FILE* report = popen(HTTPPROXY_PAC_HELPER " --check-sandbox", "r");
  ASSERT_NE(report, nullptr);
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, report) != nullptr) text += buffer;
  pclose(report);
  // Processes in the same network namespace read the same link text. The report must agree with
  // this measurement either way, whether or not the kernel allowed a namespace.
  const bool separate = std::string(own) != theirs;
  EXPECT_EQ(text.find("network namespace own\n") != std::string::npos, separate) << text;
  // Root can always make one.
  if (geteuid() == 0) {
    EXPECT_TRUE(separate);
  }
}

TEST(PacLife, BothEndsReadWhatTheOtherWrites) {
  namespace protocol = pac_protocol;
  // 70000 is more than 16 bits can hold, so a size cut to two bytes would show.
  const std::string message = protocol::encodeMessage(protocol::kAnswer, std::string(70000, 'a'));
  char header[protocol::kHeaderSize];
  std::copy_n(message.data(), protocol::kHeaderSize, header);
  const protocol::Header read = protocol::decodeHeader(header);
  EXPECT_EQ(read.type, protocol::kAnswer);
  EXPECT_EQ(read.size, 70000u);
  EXPECT_EQ(message.size(), protocol::kHeaderSize + 70000);
  // One empty field and two empty fields have to stay distinct, and empty fields between others
  // must not vanish.
  for (const std::vector<std::string>& fields :
       std::vector<std::vector<std::string>>{{""}, {"a"}, {"", ""}, {"url", "", "host", "7"}}) {
    const std::vector<std::string_view> views(fields.begin(), fields.end());
    EXPECT_EQ(protocol::decodeFields(protocol::encodeFields(views)), fields);
  }
  // Only the first field is split off. What follows comes back whole, its NUL byte included, as
  // the three bytes below show.
  const std::string script = protocol::encodeFields({"1500", std::string("a\0b", 3)});
  const auto [allowance, rest] = protocol::decodeFirstField(script);
  EXPECT_EQ(allowance, "1500");
  EXPECT_EQ(rest, std::string_view("a\0b", 3));
}

// ---- Whole processes, through the driver ---------------------------------------------------

struct Ran {
  // Stays -1 when the shell could not be started, so that this is not taken for success.
  int status = -1;
  std::string out;
};

// Runs `command` through the shell, its standard output read; its exit status.
Ran shell(const std::string& command) {
  Ran run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.out += buffer;
  const int status = pclose(pipe);
  // A shell ended by a signal gives 128 plus its number, as shells report it themselves: 137 for
  // SIGKILL.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

const std::string kDriver = std::string(HTTPPROXY_PAC_LIFE_DRIVER) + " " HTTPPROXY_PAC_HELPER;

// Tries the namespaces out with a harmless command, because root inside a container may still be
// refused them.
bool canUnshare(const char* flags) {
  return geteuid() == 0 && shell(std::string("unshare ") + flags + " true 2>/dev/null").status == 0;
}

TEST(PacLife, PacWorksWhenTheCallerIsPid1) {
  if (!canUnshare("-p -f --mount-proc")) GTEST_SKIP() << "needs root and PID namespaces";
  // With -f the driver is a child of unshare and so the first process of the new namespace, PID 1.
  // The fresh /proc shows the PIDs of that namespace, by which the driver finds its descriptors
  // and children.
  const Ran run = shell("unshare -p -f --mount-proc " + kDriver + " answer 2>&1");
  EXPECT_EQ(run.status, 0) << run.out;
}

TEST(PacLife, AProgramThatReapsItsOwnChildrenNeverLosesOneToTheLibrary) {
  if (!canUnshare("-p -f --mount-proc")) GTEST_SKIP() << "needs root and PID namespaces";
  for (const char* mode : {"handler", "ignore"}) {
    // Under a shell that stays PID 1, so that the driver is not.
    const Ran run = shell("unshare -p -f --mount-proc sh -c '" + kDriver + " reaper " + mode +
                          "; exit $?' 2>&1");
    EXPECT_EQ(run.status, 0) << mode << ": " << run.out;
  }
}

TEST(PacLife, ClosedStandardDescriptorsAreNeverTheSelectors) {
  // The echo runs in the outer shell, whose output is still open, so the status can be read
  // although the driver has no streams left.
  const Ran run = shell(kDriver + " answer <&- >&- 2>&-; echo $?");
  EXPECT_EQ(run.out, "0\n");
}

// The helper's state, from /proc: 'Z' or "" once it has ended.
char helperState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The command name stands in parentheses and may itself contain spaces or a parenthesis, so the
  // last one is searched for. The state is two characters on: in "12 (name) R 1" it is the R.
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '\0' : line[close + 2];
}

TEST(PacLife, AHelperNeverOutlivesItsDeadlineWhateverItsParentDoes) {
  for (const char* mode : {"exec", "stop"}) {
    // The shell prints the driver's PID at once, while the driver sleeps 50 ms before it prints
    // the helper's. That gives the order in which the two numbers are read below.
    FILE* driver = popen((kDriver + " hang " + mode + " & echo $!").c_str(), "r");
    ASSERT_NE(driver, nullptr);
    int parent = 0;
    int helper = 0;
    ASSERT_EQ(std::fscanf(driver, "%d %d", &parent, &helper), 2) << mode;
    const auto started = Clock::now();
    // A zombie counts as ended: a stopped driver, or the sleep that replaced it, reaps nobody.
    while (helperState(helper) != 'Z' && helperState(helper) != '\0' && since(started) < 2s) {
      std::this_thread::sleep_for(10ms);
    }
    // The evaluation's 300 ms, less what had passed, and the watchdog's slack.
    EXPECT_LT(since(started), 800ms) << mode;
    // A stopped driver would otherwise remain after the test. A helper still in state R has
    // outlived its deadline and is ended too, so that it does not spin on.
    kill(parent, SIGKILL);
    kill(parent, SIGCONT);
    if (helperState(helper) == 'R') kill(helper, SIGKILL);
    pclose(driver);
  }
}

TEST(PacLife, ALookUpThatASilentDNSServerNeverAnswersEndsAtTheDeadline) {
  if (!canUnshare("-m -n")) GTEST_SKIP() << "needs root and mount and network namespaces";
  // The driver binds port 53 and covers /etc/resolv.conf, both inside these namespaces only. Its
  // resolver would wait 3 s by itself, so ending within the driver's 700 ms shows that the 300 ms
  // deadline decided. Statuses 10 to 13 mean that the setup failed.
  const Ran run = shell("unshare -m -n " + kDriver + " silent-dns 2>&1");
  EXPECT_EQ(run.status, 0) << run.out;
}

TEST(PacLife, TheCommandNeverTakesTheHelpersSocketForAStandardStream) {
  char script[] = "/tmp/pac-life-XXXXXX";
  const int fd = mkstemp(script);
  ASSERT_GE(fd, 0);
  const std::string text = "function FindProxyForURL(u, h) { return 'PROXY p:1'; }\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  const std::string command = std::string(HTTPPROXY_COMMAND) + " --pac " + script;
  // Standard output closed: the answer cannot be written, and the status says so.
  EXPECT_NE(shell(command + " http://x/ >&- 2>/dev/null; echo $?").out, "0\n");
  // Standard input closed: no URL is read, and the command ends at once.
  const auto started = Clock::now();
  const Ran closedInput = shell("timeout 5 " + command + " <&- 2>/dev/null; echo $?");
  EXPECT_LT(since(started), 3s);
  // timeout gives 124 when it had to end the command itself, which here would mean that the
  // command hung.
  EXPECT_NE(closedInput.out, "124\n");
  unlink(script);
}

}  // namespace
}  // namespace foundation::httpproxy
