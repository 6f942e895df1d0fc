#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/text.h"
#include "httpproxy/pac.h"
#include "pac/helper_process.h"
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
  const int fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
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

std::vector<std::string> systemResolver(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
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
        inet_ntop(entry->ai_family, bytes, text, sizeof text) != nullptr &&
        std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
      addresses.emplace_back(text);
    }
  }
  freeaddrinfo(found);
  return addresses;
}

// Every text of `evaluation` as one line, by the diagnostics' one escaper, so that nothing the
// script writes (a thrown value, a toString(), a name it looks up) can move a cursor or start a
// line of its own where a program shows it.
void makeOneLine(PacEvaluation& evaluation) {
  using diagnostics::oneLine;
  for (std::string* text :
       {&evaluation.failure, &evaluation.url, &evaluation.host, &evaluation.returned}) {
    *text = oneLine(*text);
  }
  for (PacEntry& entry : evaluation.entries) {
    entry.text = oneLine(entry.text);
    entry.why = oneLine(entry.why);
  }
  for (PacLookUp& lookUp : evaluation.lookUps) {
    lookUp.name = oneLine(lookUp.name);
    lookUp.addresses = oneLine(lookUp.addresses);
  }
}

std::string timeFields(const std::tm& time) {
  return std::to_string(time.tm_year + 1900) + "," + std::to_string(time.tm_mon) + "," +
         std::to_string(time.tm_mday) + "," + std::to_string(time.tm_wday) + "," +
         std::to_string(time.tm_hour) + "," + std::to_string(time.tm_min) + "," +
         std::to_string(time.tm_sec);
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += ';';
    text += item;
  }
  return text;
}

class HelperPacSelector final : public PacSelector {
 public:
  HelperPacSelector(std::string text, PacOptions chosen)
      : script(std::move(text)), options(std::move(chosen)) {
    if (options.helperPath.empty()) options.helperPath = installedHelper();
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
    switch (startHelper(failure)) {
      case Start::Started:
        return;
      case Start::NoHelper:
        throw std::runtime_error("pacProxySelector: " + failure);
      case Start::Refused:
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
    const pac::ScriptView view = pac::scriptView(url, false);
    if (!view.failure.empty()) {
      evaluation.failed = true;
      evaluation.failure = "the script is not asked, since " + view.failure;
    } else {
      evaluation.url = view.url;
      evaluation.host = view.host;
      const std::lock_guard<std::mutex> hold(lock);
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
  enum class Start { Started, NoHelper, Refused };

  // Starts the helper and gives it the script; the caller holds `lock`, or is the constructor.
  Start startHelper(std::string& failure) const {
    if (script.size() > protocol::kMostScript) {
      failure = "it is larger than 4 MiB";
      return Start::Refused;
    }
    if (!helper.start(options.helperPath, options.memoryLimit)) {
      failure = "cannot start the helper " + options.helperPath +
                " (it comes in the package libhttpproxy-pac1)";
      return Start::NoHelper;
    }
    // Compiling and the top level get the time of an evaluation, and a second more for the
    // helper's own start.
    const Clock::time_point deadline = Clock::now() + options.timeout + std::chrono::seconds(1);
    char type = 0;
    std::string body;
    bool received = helper.send(protocol::kScript, script, deadline);
    // The top level's alerts, which no evaluation explains, are passed over.
    do {
      received = received && helper.receive(type, body, deadline);
    } while (received && type == protocol::kAlert);
    if (!received) {
      helper.stop();
      failure = "its top level did not finish within the time-out, or the helper died";
      return Start::Refused;
    }
    if (type == protocol::kReady) return Start::Started;
    helper.stop();
    failure = type == protocol::kRefused ? body : "the helper answered out of turn";
    return Start::Refused;
  }

  void run(PacEvaluation& evaluation, Clock::time_point deadline,
           std::vector<std::string>& alerts) const {
    const auto fail = [&evaluation](std::string why) {
      evaluation.failed = true;
      evaluation.failure = std::move(why);
    };
    if (!helper.running()) {
      // After a kill, or in the child of a fork(): a helper of this process's own.
      std::string failure;
      if (startHelper(failure) != Start::Started)
        return fail("the helper cannot be started: " + failure);
    }
    const auto now = options.clock ? options.clock() : std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    std::tm gmt{};
    localtime_r(&seconds, &local);
    gmtime_r(&seconds, &gmt);
    std::string request = evaluation.url;
    for (const std::string& field :
         {evaluation.host, timeFields(local), timeFields(gmt), myIp, myIps}) {
      request += '\0';
      request += field;
    }
    if (!helper.send(protocol::kEvaluate, request, deadline)) {
      helper.stop();
      return fail("the helper died or did not take the request in time");
    }
    bool overLookUps = false;
    while (true) {
      char type = 0;
      std::string body;
      if (!helper.receive(type, body, deadline)) {
        helper.stop();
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
        } else {
          if (options.nameLookups) addresses = lookUp(name, all, deadline);
          evaluation.lookUps.push_back({name, addresses});
        }
        if (!helper.send(protocol::kResolved, addresses.empty() ? "-" : addresses, deadline)) {
          helper.stop();
          return fail("the helper died or did not take a look-up's answer in time");
        }
        continue;
      }
      if (overLookUps) {
        return fail("it made more than " + std::to_string(options.maxLookups) + " name look-ups");
      }
      if (type == protocol::kAnswer) {
        evaluation.returned = std::move(body);
        return;
      }
      if (type == protocol::kFailed) return fail(std::move(body));
      helper.stop();
      return fail("the helper answered out of turn");
    }
  }

  // The addresses of `name` (IPv4 only unless `all`), from the cache when it is fresh.
  std::string lookUp(const std::string& name, bool all, Clock::time_point deadline) const {
    const Clock::time_point now = Clock::now();
    auto cached = cache.find(name);
    if (cached == cache.end() || now - cached->second.first > std::chrono::minutes(1)) {
      if (now >= deadline) return {};
      std::vector<std::string> found =
          options.resolver ? options.resolver(name) : systemResolver(name);
      if (cache.size() > 1024) cache.clear();
      cached = cache.insert_or_assign(name, std::make_pair(now, std::move(found))).first;
    }
    std::vector<std::string> chosen;
    for (const std::string& address : cached->second.second) {
      if (all || address.find(':') == std::string::npos) chosen.push_back(address);
    }
    return joined(chosen);
  }

  const std::string script;
  PacOptions options;
  std::string myIp;
  std::string myIps;
  mutable std::mutex lock;  // one evaluation at a time at the one helper
  mutable pac::HelperProcess helper;
  mutable std::map<std::string, std::pair<Clock::time_point, std::vector<std::string>>> cache;
};

}  // namespace

std::shared_ptr<PacSelector> pacProxySelector(const std::string& script, PacOptions options) {
  return std::make_shared<HelperPacSelector>(script, std::move(options));
}

PacEvaluation evaluateWithAlerts(const PacSelector& selector, const std::string& url,
                                 std::vector<std::string>& alerts) {
  if (const auto* ours = dynamic_cast<const HelperPacSelector*>(&selector)) {
    return ours->evaluate(url, &alerts);
  }
  return selector.evaluate(url);
}

}  // namespace foundation::httpproxy
