#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/text.h"
#include "httpproxy/pac.h"
#include "pac/helper_pool.h"
#include "pac/helper_process.h"
#include "pac/look_up.h"
#include "pac/pac_answer.h"
#include "pac/pac_url.h"
#include "pac/protocol.h"

namespace foundation::httpproxy {

PacSelector::~PacSelector() = default;

namespace {

namespace protocol = pac_protocol;
using pac::Clock;

// The helper installed beside this library: lib/httpproxy/httpproxy-pac-helper, found from
// where the dynamic linker loaded the library, so that any prefix works, and the build tree too.
std::string installedHelper() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&installedHelper), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  std::string path = info.dli_fname;
  const std::size_t slash = path.rfind('/');
  path = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  // Absolute, so that a failure names where it looked whatever the working directory.
  if (char* absolute = realpath(path.c_str(), nullptr)) {
    path = absolute;
    std::free(absolute);
  }
  return path + "/httpproxy/httpproxy-pac-helper";
}

// The source address the routing table picks for `probe`: a UDP socket connected, which sends
// nothing, then asked its own address.
std::string sourceAddress(int family, const char* probe) {
  const int fd = pac::aboveStandardDescriptors(socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (fd < 0) return {};
  sockaddr_storage target{};
  socklen_t size;
  if (family == AF_INET) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(target);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(9);
    inet_pton(AF_INET, probe, &v4.sin_addr);
    size = sizeof v4;
  } else {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(target);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(9);
    inet_pton(AF_INET6, probe, &v6.sin6_addr);
    size = sizeof v6;
  }
  std::string address;
  sockaddr_storage own{};
  socklen_t ownSize = sizeof own;
  char text[INET6_ADDRSTRLEN] = "";
  if (connect(fd, reinterpret_cast<sockaddr*>(&target), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownSize) == 0) {
    const void* bytes =
        family == AF_INET
            ? static_cast<const void*>(&reinterpret_cast<sockaddr_in&>(own).sin_addr)
            : static_cast<const void*>(&reinterpret_cast<sockaddr_in6&>(own).sin6_addr);
    if (inet_ntop(family, bytes, text, sizeof text) != nullptr) address = text;
  }
  close(fd);
  return address;
}

// Every text of `evaluation` as one line, by the diagnostics' one escaper, so that nothing the
// script writes (a thrown value, a toString(), a name it looks up) can move a cursor or start a
// line of its own where a program shows it.
void makeOneLine(PacEvaluation& evaluation) {
  // A text with no control byte is its own escape, and is left as it is, without a copy.
  const auto oneLine = [](std::string& text) {
    if (std::any_of(text.begin(), text.end(), [](char c) {
          const auto byte = static_cast<unsigned char>(c);
          return byte < 0x20 || byte == 0x7f;
        })) {
      text = diagnostics::oneLine(text);
    }
  };
  for (std::string* text :
       {&evaluation.failure, &evaluation.url, &evaluation.host, &evaluation.returned}) {
    oneLine(*text);
  }
  for (PacEntry& entry : evaluation.entries) {
    oneLine(entry.text);
    oneLine(entry.why);
  }
  for (PacLookUp& lookUp : evaluation.lookUps) {
    oneLine(lookUp.name);
    oneLine(lookUp.addresses);
  }
}

void appendNumber(std::string& out, long long value) {
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, written.ptr);
}

// A time as the helper reads it: year, month, day, weekday, hour, minute, second.
void appendTime(std::string& out, const std::tm& time) {
  bool first = true;
  for (const long long field :
       {static_cast<long long>(time.tm_year) + 1900, static_cast<long long>(time.tm_mon),
        static_cast<long long>(time.tm_mday), static_cast<long long>(time.tm_wday),
        static_cast<long long>(time.tm_hour), static_cast<long long>(time.tm_min),
        static_cast<long long>(time.tm_sec)}) {
    if (!first) out += ',';
    first = false;
    appendNumber(out, field);
  }
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += ';';
    text += item;
  }
  return text;
}

// A helper leased for one evaluation: given back in step, else discarded, which kills it (on a
// time-out, a helper out of step, or an exception on the way out).
class Lease {
 public:
  Lease(pac::HelperPool& from, std::unique_ptr<pac::HelperProcess> taken)
      : pool(from), helper(std::move(taken)) {}
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease() {
    if (inStep) {
      pool.giveBack(std::move(helper));
    } else {
      pool.discard(std::move(helper));
    }
  }
  pac::HelperProcess& operator*() const noexcept { return *helper; }
  pac::HelperProcess* operator->() const noexcept { return helper.get(); }
  bool inStep = false;

 private:
  pac::HelperPool& pool;
  std::unique_ptr<pac::HelperProcess> helper;
};

// The milliseconds left until `deadline`, rounded up, for the helper's watchdog.
long long millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 1 ? 1 : left;
}

class HelperPacSelector final : public PacSelector {
 public:
  HelperPacSelector(std::string text, PacOptions chosen, PacExtraOptions extra)
      : options(std::move(chosen)),
        hideEveryPath(extra.hideEveryPath),
        pool(helperStart(std::move(text), options), extra.maxHelpers),
        lookUps(options.resolver) {
    if (options.myIpAddress.empty()) {
      const std::string v4 = sourceAddress(AF_INET, "192.0.2.1");
      const std::string v6 = sourceAddress(AF_INET6, "2001:db8::1");
      myIp = v4.empty() ? "127.0.0.1" : v4;
      myIps =
          joined(v6.empty() ? std::vector<std::string>{myIp} : std::vector<std::string>{v6, myIp});
    } else {
      myIp = myIps = options.myIpAddress;
    }
    std::string failure;
    switch (pool.startFirst(failure)) {
      case pac::HelperPool::Started::Yes:
        return;
      case pac::HelperPool::Started::NoHelper:
        throw std::runtime_error("pacProxySelector: " + failure);
      case pac::HelperPool::Started::Refused:
        throw std::invalid_argument("pacProxySelector: the script is refused: " + failure);
    }
  }

  ProxyList select(const std::string& url) const override { return evaluate(url).answer; }

  PacEvaluation evaluate(const std::string& url) const override { return evaluate(url, nullptr); }

  // evaluate(), with the texts of the script's alert() calls added to `alerts` when given.
  PacEvaluation evaluate(const std::string& url, std::vector<std::string>* alerts) const {
    const Clock::time_point started = Clock::now();
    const Clock::time_point deadline = started + options.timeout;
    PacEvaluation evaluation;
    std::vector<std::string> said;
    if (url.find('\0') != std::string::npos) {
      // The protocol separates fields with NUL bytes, and no URL holds one.
      evaluation.failed = true;
      evaluation.failure = "the URL holds a NUL byte, which no URL may hold";
    } else if (const pac::ScriptView view = pac::scriptView(url, hideEveryPath);
               !view.failure.empty()) {
      evaluation.failed = true;
      evaluation.failure = "the script is not asked, since " + view.failure;
    } else {
      evaluation.url = view.url;
      evaluation.host = view.host;
      run(evaluation, deadline, said);
    }
    if (!evaluation.failed) {
      pac::ReadAnswer read = pac::readAnswer(evaluation.returned);
      evaluation.returned = pac::maskedAnswer(evaluation.returned);
      evaluation.entries = std::move(read.entries);
      evaluation.answer = std::move(read.proxies);
      if (evaluation.answer.empty()) {
        evaluation.failed = true;
        evaluation.failure = !read.ended.empty()          ? read.ended
                             : evaluation.entries.empty() ? "the script returned no entry"
                                                          : "no entry it returned can be used";
      }
    }
    if (evaluation.failed) {
      evaluation.answer = options.directOnFailure ? ProxyList{Proxy::NO_PROXY} : ProxyList();
    }
    evaluation.duration =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    makeOneLine(evaluation);
    if (alerts != nullptr) {
      for (const std::string& text : said) alerts->push_back(diagnostics::oneLine(text));
    }
    return evaluation;
  }

 private:
  static pac::HelperStart helperStart(std::string script, PacOptions& options) {
    if (options.helperPath.empty()) options.helperPath = installedHelper();
    pac::HelperStart start;
    start.path = options.helperPath;
    start.memoryLimit = options.memoryLimit;
    start.script = std::move(script);
    // Compiling and the top level get the time of an evaluation, and a second more for the
    // helper's own start; a replacement gets the same, whatever its evaluation has left.
    start.allowance = options.timeout + std::chrono::seconds(1);
    return start;
  }

  // The fields of protocol::kEvaluate, in one string.
  std::string request(const PacEvaluation& evaluation, const std::tm& local, const std::tm& gmt,
                      Clock::time_point deadline) const {
    std::string text;
    text.reserve(evaluation.url.size() + evaluation.host.size() + myIp.size() + myIps.size() + 96);
    for (const std::string* field : {&evaluation.url, &evaluation.host}) {
      text += *field;
      text += '\0';
    }
    appendTime(text, local);
    text += '\0';
    appendTime(text, gmt);
    text += '\0';
    text += myIp;
    text += '\0';
    text += myIps;
    text += '\0';
    appendNumber(text, millisecondsUntil(deadline));
    return text;
  }

  void run(PacEvaluation& evaluation, Clock::time_point deadline,
           std::vector<std::string>& alerts) const {
    const auto fail = [&evaluation](std::string why) {
      evaluation.failed = true;
      evaluation.failure = std::move(why);
    };
    std::chrono::system_clock::time_point now;
    try {
      now = options.clock ? options.clock() : std::chrono::system_clock::now();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      return fail("the clock of PacOptions::clock threw");
    }
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    std::tm gmt{};
    localtime_r(&seconds, &local);
    gmtime_r(&seconds, &gmt);
    std::optional<Lease> leased;
    while (true) {
      std::string failure;
      std::unique_ptr<pac::HelperProcess> taken = pool.acquire(deadline, failure);
      if (!taken) return fail(std::move(failure));
      leased.emplace(pool, std::move(taken));
      if ((*leased)->send(protocol::kEvaluate, request(evaluation, local, gmt, deadline),
                          deadline)) {
        break;
      }
      // A helper that ended while idle (killed from outside, or by its own limits) is found so
      // here, by the write that its closed pipe refuses before the deadline, and replaced.
      if (Clock::now() >= deadline) {
        return fail("the helper died or did not take the request in time");
      }
      leased.reset();
    }
    Lease& helper = *leased;
    bool overLookUps = false;
    std::string lookUpFailure;
    std::string body;
    while (true) {
      char type = 0;
      if (!helper->receive(type, body, deadline)) {
        return fail(Clock::now() >= deadline ? "it did not answer within the time-out"
                                             : "the helper died");
      }
      if (type == protocol::kAlert) {
        if (alerts.size() < protocol::kMostAlerts) {
          alerts.push_back(body.substr(0, protocol::kMostAlert));
        }
        continue;
      }
      if (type == protocol::kLookUp) {
        const bool all = !body.empty() && body[0] == '*';
        const std::string name = body.size() > 2 ? body.substr(2) : std::string();
        std::string addresses;
        if (evaluation.lookUps.size() >= options.maxLookups) {
          overLookUps = true;
        } else if (!lookUpFailure.empty() || !options.nameLookups) {
          evaluation.lookUps.push_back({shownName(name), ""});
        } else {
          const pac::LookUpResult found = lookUps.find(name, deadline);
          if (found.status == pac::LookUpResult::Status::TimedOut) {
            return fail("the look-up of " + shownName(name) + " " + found.why);
          }
          if (found.status == pac::LookUpResult::Status::Failed) {
            // The script goes on to its answer with nothing for this name, and fails then, so
            // that its helper stays in step.
            lookUpFailure = "the look-up of " + shownName(name) + " failed: " + found.why;
          }
          std::vector<std::string> chosen;
          for (const std::string& address : found.addresses) {
            if (all || address.find(':') == std::string::npos) chosen.push_back(address);
          }
          addresses = joined(chosen);
          evaluation.lookUps.push_back({shownName(name), addresses});
        }
        if (!helper->send(protocol::kResolved, addresses.empty() ? "-" : addresses, deadline)) {
          return fail("the helper died or did not take a look-up's answer in time");
        }
        continue;
      }
      if (type == protocol::kExhausted) return fail(std::move(body));
      if (type != protocol::kAnswer && type != protocol::kFailed) {
        return fail("the helper answered out of turn");
      }
      helper.inStep = true;
      if (overLookUps) {
        return fail("it made more than " + std::to_string(options.maxLookups) + " name look-ups");
      }
      if (!lookUpFailure.empty()) return fail(std::move(lookUpFailure));
      if (type == protocol::kFailed) return fail(std::move(body));
      evaluation.returned = std::move(body);
      return;
    }
  }

  // A name as an explanation shows it: one longer than DNS can carry is cut, and was never
  // looked up.
  static std::string shownName(const std::string& name) {
    static_assert(protocol::kMostLookUpName > pac::kLongestName + 1);
    if (name.size() <= pac::kLongestName + 1) return name;
    return name.substr(0, pac::kLongestName) + "...";
  }

  PacOptions options;
  bool hideEveryPath;
  std::string myIp;
  std::string myIps;
  mutable pac::HelperPool pool;
  mutable pac::NameLookUps lookUps;
};

}  // namespace

std::shared_ptr<PacSelector> pacProxySelector(const std::string& script, PacOptions options) {
  return pacProxySelector(script, std::move(options), PacExtraOptions{});
}

std::shared_ptr<PacSelector> pacProxySelector(const std::string& script, PacOptions options,
                                              PacExtraOptions extra) {
  return std::make_shared<HelperPacSelector>(script, std::move(options), extra);
}

PacEvaluation evaluateWithAlerts(const PacSelector& selector, const std::string& url,
                                 std::vector<std::string>& alerts) {
  if (const auto* ours = dynamic_cast<const HelperPacSelector*>(&selector)) {
    return ours->evaluate(url, &alerts);
  }
  return selector.evaluate(url);
}

}  // namespace foundation::httpproxy
