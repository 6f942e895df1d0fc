// What a client pays per request: select() on the selectors it keeps, each next to its floor, the
// copy of a stored answer of the same shape, which select() cannot beat because the caller owns
// the list it gets. Every case also counts the heap allocations per call.
//
//   httpproxy_bench [benchmark flags]   times every case and prints each one's ratio to its floor
//   httpproxy_bench --calls CASE N      runs CASE N times and nothing else, for callgrind
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "httpproxy/desktop.h"
#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"
#include "pac_cases.h"
#include "parsing/url_components.h"

namespace {

std::size_t allocations = 0;

}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace {

using namespace foundation::httpproxy;

const char* const kProxy = "proxy.corp.example";
constexpr unsigned short kPort = 3128;
const std::string kProxiedUrl = "https://www.example.com:8443/search/results?q=proxy#top";
const std::string kCredentialsUrl = "http://www.example.com/index.html";
const std::string kBypassedUrl = "http://build.intra.corp.example/artifacts/latest.tar.gz";
const std::string kUserInfoIpv6Url = "http://user:pw@[2001:db8::1]:8080/path?q=1";
constexpr int kManyPatterns = 100000;

// The floor of building a selector from a long list: the list split at its commas into strings,
// which any reading of it must do at least.
std::vector<std::string> splitAtCommas(const std::string& list) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    items.emplace_back(list, start, comma - start);
    start = comma + 1;
  }
  return items;
}

// A bypass list of `count` patterns of the kinds people write: hosts, addresses, domain and star
// suffixes, some under .com like the URLs above. None matches www.example.com; the first of them
// always matches build.intra.corp.example.
std::string bypassList(int count) {
  std::string list = ".intra.corp.example";
  for (int i = 1; i < count; ++i) {
    list += ',';
    switch (i % 5) {
      case 0:
        list += "host" + std::to_string(i) + ".lab" + std::to_string(i % 7) + ".corp.example";
        break;
      case 1:
        list += "10." + std::to_string(i / 256 % 256) + '.' + std::to_string(i % 256) + ".1";
        break;
      case 2:
        list += ".svc" + std::to_string(i) + ".cluster.local";
        break;
      case 3:
        list += "*.partner" + std::to_string(i) + ".com";
        break;
      default:
        list += "build" + std::to_string(i) + ".example.com";
        break;
    }
  }
  return list;
}

// A no_proxy list for the readings of `count` entries, of the kinds each tool takes in a
// Kubernetes or corporate list: names, domains, '*.' domains, addresses, IPv4 and IPv6 ranges and
// names with a port. Its first entry always covers build.intra.corp.example; no entry covers
// www.example.com or 192.0.2.7.
std::string readingList(int count) {
  std::string list = ".intra.corp.example";
  for (int i = 1; i < count; ++i) {
    const std::string n = std::to_string(i);
    list += ',';
    switch (i % 7) {
      case 0:
        list += "host" + n + ".lab" + std::to_string(i % 7) + ".corp.example";
        break;
      case 1:
        list += "10." + std::to_string(i / 256 % 256) + '.' + std::to_string(i % 256) + ".1";
        break;
      case 2:
        list += ".svc" + n + ".cluster.local";
        break;
      case 3:
        list += "*.partner" + n + ".com";
        break;
      case 4:
        list += "172." + std::to_string(16 + i % 16) + '.' + std::to_string(i / 16 % 256) + ".0/24";
        break;
      case 5:
        list += "fd00:" + std::to_string(i % 10000) + "::/48";
        break;
      default:
        list += "build" + n + ".example.com:8080";
        break;
    }
  }
  return list;
}
constexpr int kFewEntries = 7;  // one of each kind
const std::string kProxiedAddressUrl = "http://192.0.2.7/status";

void configureReading(int entries) {
  ::setenv("http_proxy", "http://proxy.corp.example:3128", 1);
  ::setenv("https_proxy", "http://proxy.corp.example:3128", 1);
  ::setenv("no_proxy", readingList(entries).c_str(), 1);
  for (const char* name :
       {"HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY", "ALL_PROXY", "all_proxy", "REQUEST_METHOD"}) {
    ::unsetenv(name);
  }
}

void configure(int patterns, bool credentials) {
  ::setenv(
      "http_proxy",
      credentials ? "http://user:secret@proxy.corp.example:3128" : "http://proxy.corp.example:3128",
      1);
  ::setenv("https_proxy", "http://proxy.corp.example:3128", 1);
  ::unsetenv("ftp_proxy");
  ::setenv("no_proxy", bypassList(patterns).c_str(), 1);
  for (const char* name : {"QX_PROXY_HOST", "QX_PROXY_PORT", "QX_PROXY_USERNAME",
                           "QX_PROXY_PASSWORD", "REQUEST_METHOD"}) {
    ::unsetenv(name);
  }
}

Call copying(ProxyList stored) {
  return [stored] { benchmark::DoNotOptimize(ProxyList(stored)); };
}

// The desktop's selector, read from a home made for it whose list holds `entries` entries.
std::shared_ptr<ProxySelector> desktopSelector(const std::string& desktop, int entries) {
  std::string home = (std::filesystem::temp_directory_path() / "httpproxy-bench-XXXXXX").string();
  if (::mkdtemp(home.data()) == nullptr) std::abort();
  std::string list;
  for (int i = 1; i < entries; ++i) {
    list += (desktop == "gnome" ? "'host" : ".host") + std::to_string(i) + ".example" +
            (desktop == "gnome" ? "', " : ",");
  }
  list += desktop == "gnome" ? "'*.corp.example'" : ".corp.example";
  std::filesystem::create_directories(home + "/glib-2.0/settings");
  if (desktop == "gnome") {
    std::ofstream(home + "/glib-2.0/settings/keyfile")
        << "[system/proxy]\nmode='manual'\nignore-hosts=[" << list
        << "]\n[system/proxy/http]\nhost='" << kProxy << "'\nport=" << kPort << "\n";
  } else {
    std::ofstream(home + "/kioslaverc")
        << "[Proxy Settings]\nProxyType=1\nhttpsProxy=http://" << kProxy << " " << kPort
        << "\nhttpProxy=http://" << kProxy << " " << kPort << "\nNoProxyFor=" << list << "\n";
  }
  DesktopOptions options;
  options.name = desktop;
  options.lookup = [home](const std::string& name) -> std::optional<std::string> {
    if (name == "XDG_CONFIG_HOME" || name == "HOME") return home;
    if (name == "XDG_DATA_DIRS") return std::string("/usr/share");
    if (name == "GSETTINGS_BACKEND") return std::string("keyfile");
    if (name == "XDG_CONFIG_DIRS") return home + "/none";
    return std::nullopt;
  };
  std::shared_ptr<ProxySelector> selector = desktopProxySelector(options);
  std::filesystem::remove_all(home);
  return selector;
}

Call selecting(std::shared_ptr<ProxySelector> selector, const std::string& url) {
  return [selector, &url] { benchmark::DoNotOptimize(selector->select(url)); };
}

Call systemSelecting(int patterns, bool credentials, const std::string& url) {
  configure(patterns, credentials);
  return selecting(systemProxySelector(), url);
}

std::vector<Case> cases() {
  std::vector<Case> all = {
      {"floor: copy {proxy, DIRECT}", "",
       [] {
         return copying({Proxy(kProxy, kPort), Proxy::NO_PROXY});
       }},
      {"floor: copy {DIRECT}", "", [] { return copying(ProxyList(Proxy::NO_PROXY)); }},
      {"floor: copy {proxy with credentials, DIRECT}", "",
       [] {
         return copying(
             {Proxy(kProxy, kPort, PasswordCredentials("user", "secret")), Proxy::NO_PROXY});
       }},
      {"select: proxied URL", "floor: copy {proxy, DIRECT}",
       [] { return systemSelecting(5, false, kProxiedUrl); }},
      {"select: bypassed URL", "floor: copy {DIRECT}",
       [] { return systemSelecting(5, false, kBypassedUrl); }},
      {"select: proxy with credentials", "floor: copy {proxy with credentials, DIRECT}",
       [] { return systemSelecting(5, true, kCredentialsUrl); }},
      {"select: composite of override and system", "floor: copy {proxy, DIRECT}",
       [] {
         configure(5, false);
         return selecting(
             compositeProxySelector({environmentVariableOverrideProxySelector(
                                         [](const std::string&) { return std::string(); }),
                                     systemProxySelector()}),
             kProxiedUrl);
       }},
      {"select: user information and an IPv6 literal", "floor: copy {proxy, DIRECT}",
       [] { return systemSelecting(5, false, kUserInfoIpv6Url); }},
      {"select: composite of override and system, bypassed", "floor: copy {DIRECT}",
       [] {
         configure(5, false);
         return selecting(
             compositeProxySelector({environmentVariableOverrideProxySelector(
                                         [](const std::string&) { return std::string(); }),
                                     systemProxySelector()}),
             kBypassedUrl);
       }},
      {"floor: split 100000 patterns into strings", "",
       [] {
         return Call(
             [list = bypassList(kManyPatterns)] { benchmark::DoNotOptimize(splitAtCommas(list)); });
       }},
      {"systemProxySelector(), 100000 patterns", "floor: split 100000 patterns into strings",
       [] {
         configure(kManyPatterns, false);
         return Call([] { benchmark::DoNotOptimize(systemProxySelector()); });
       }},
      {"systemProxySelector(), 5 patterns", "",
       [] {
         configure(5, false);
         return Call([] { benchmark::DoNotOptimize(systemProxySelector()); });
       }},
      {"Proxy(specification)", "",
       [] {
         return Call([] {
           benchmark::DoNotOptimize(Proxy(std::string("http://proxy.corp.example:3128/")));
         });
       }},
      {"parseURL", "",
       [] { return Call([] { benchmark::DoNotOptimize(parseURL(kProxiedUrl)); }); }},
  };
  // The opt-in readings, on the same environment; a tool's proxied answer is its proxy alone.
  all.push_back(
      {"floor: copy {proxy}", "", [] { return copying(ProxyList(Proxy(kProxy, kPort))); }});
  for (const std::string& name : proxyReadingNames()) {
    const ProxyReading reading = proxyReadingNamed(name);
    if (reading == ProxyReading::Library) continue;
    for (const bool bypassed : {false, true}) {
      all.push_back({std::string("select, ") + name +
                         " reading: " + (bypassed ? "bypassed URL" : "proxied URL"),
                     bypassed ? "floor: copy {DIRECT}" : "floor: copy {proxy}",
                     [reading = reading, bypassed] {
                       configure(5, false);
                       SystemProxyOptions options;
                       options.reading = reading;
                       return selecting(systemProxySelector(options),
                                        bypassed ? kBypassedUrl : kProxiedUrl);
                     }});
    }
  }
  // Each reading at scale: 100,000 entries against a list of one entry of each kind.
  all.push_back({"floor: split 100000 reading entries into strings", "", [] {
                   return Call([list = readingList(kManyPatterns)] {
                     benchmark::DoNotOptimize(splitAtCommas(list));
                   });
                 }});
  for (const std::string& name : proxyReadingNames()) {
    const ProxyReading reading = proxyReadingNamed(name);
    if (reading == ProxyReading::Library) continue;
    SystemProxyOptions options;
    options.reading = reading;
    const std::string prefix = "select, " + name + " reading, ";
    const std::pair<const char*, const std::string*> urls[] = {
        {"proxied name", &kProxiedUrl},
        {"bypassed name", &kBypassedUrl},
        {"proxied address", &kProxiedAddressUrl}};
    for (const auto& [what, url] : urls) {
      for (const int entries : {kFewEntries, kManyPatterns}) {
        const std::string few = prefix + std::to_string(kFewEntries) + " entries: " + what;
        all.push_back({prefix + std::to_string(entries) + " entries: " + what,
                       entries == kFewEntries ? "" : few, [options, entries, url = url] {
                         configureReading(entries);
                         return selecting(systemProxySelector(options), *url);
                       }});
      }
    }
    all.push_back({name + " reading built, 100000 entries",
                   "floor: split 100000 reading entries into strings", [options] {
                     configureReading(kManyPatterns);
                     return Call(
                         [options] { benchmark::DoNotOptimize(systemProxySelector(options)); });
                   }});
  }
  for (const int patterns : {5, 100, 1000, 10000}) {
    all.push_back(
        {"select: no match among " + std::to_string(patterns) + " patterns",
         patterns == 5 ? "floor: copy {proxy, DIRECT}" : "select: no match among 5 patterns",
         [patterns] { return systemSelecting(patterns, false, kProxiedUrl); }});
  }
  // The desktop readings: GNOME's ignore-hosts and KDE's NoProxyFor of 5 and 100,000 entries, the
  // last of them covering the bypassed URL's host, read from a temporary home.
  for (const char* desktop : {"gnome", "kde"}) {
    for (const bool bypassed : {false, true}) {
      for (const int entries : {5, kManyPatterns}) {
        const std::string what = bypassed ? "bypassed URL" : "proxied URL";
        const std::string few = std::string("select, ") + desktop + " reading, 5 entries: " + what;
        all.push_back(
            {std::string("select, ") + desktop + " reading, " + std::to_string(entries) +
                 " entries: " + what,
             entries == 5 ? (bypassed ? "floor: copy {DIRECT}" : "floor: copy {proxy}") : few,
             [desktop = std::string(desktop), entries, bypassed] {
               return selecting(desktopSelector(desktop, entries),
                                bypassed ? kBypassedUrl : kProxiedUrl);
             }});
      }
    }
  }
  const std::vector<Case> pac = pacCases();
  all.insert(all.end(), pac.begin(), pac.end());
  return all;
}

void run(benchmark::State& state, const Case& measured) {
  const Call call = measured.setup();
  const std::size_t before = allocations;
  for (auto _ : state) call();
  state.counters["allocations"] = benchmark::Counter(static_cast<double>(allocations - before) /
                                                     static_cast<double>(state.iterations()));
}

// Keeps the median of every case, or its only run without repetitions, and prints the table of
// ratios once everything has run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& measured : runs) {
      if (measured.error_occurred) continue;
      if (measured.run_type == Run::RT_Aggregate && measured.aggregate_name != "median") continue;
      if (measured.run_type == Run::RT_Iteration && measured.repetitions > 1) continue;
      Figures& figures = results[measured.run_name.function_name];
      figures.nanoseconds = measured.GetAdjustedRealTime();
      const auto counted = measured.counters.find("allocations");
      if (counted != measured.counters.end()) figures.allocations = counted->second.value;
    }
  }

  void printRatios(const std::vector<Case>& all) const {
    std::printf("\n%-48s %10s %8s %12s\n", "case", "ns/call", "ratio", "allocations");
    for (const Case& measured : all) {
      const auto found = results.find(measured.name);
      if (found == results.end()) continue;
      const auto floor = results.find(measured.floor);
      char ratio[32] = "";
      if (floor != results.end() && floor->second.nanoseconds > 0) {
        std::snprintf(ratio, sizeof ratio, "%.2f",
                      found->second.nanoseconds / floor->second.nanoseconds);
      }
      std::printf("%-48s %10.1f %8s %12.2f\n", measured.name.c_str(), found->second.nanoseconds,
                  ratio, found->second.allocations);
    }
  }

 private:
  struct Figures {
    double nanoseconds = 0;
    double allocations = 0;
  };
  std::map<std::string, Figures> results;
};

}  // namespace

int main(int argc, char** argv) {
  // Large blocks stay in the heap, and the heap is never trimmed. glibc otherwise moves its mmap
  // threshold as blocks are freed, and whether a case that allocates megabytes gets its pages
  // afresh from the kernel on every call depends on the cases run before it
  // (docs/performance.md).
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  if (argc == 3 && std::string(argv[1]) == "--pac-floor") return pacFloor(argv[2]);
  const std::vector<Case> all = cases();
  if (argc == 4 && std::string(argv[1]) == "--calls") {
    const auto found =
        std::find_if(all.begin(), all.end(), [&](const Case& c) { return c.name == argv[2]; });
    if (found == all.end()) {
      std::fprintf(stderr, "no case named \"%s\"\n", argv[2]);
      return 2;
    }
    const Call call = found->setup();
    for (long i = std::atol(argv[3]); i > 0; --i) call();
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--memory") {
    // What a selector holds for a long list, per byte of the patterns themselves.
    configure(kManyPatterns, false);
    const std::string list = bypassList(kManyPatterns);
    // The bytes in use in malloc's arena, before and after: what the selector holds.
    const auto inUse = [] {
      const struct mallinfo2 info = mallinfo2();
      return static_cast<long long>(info.uordblks + info.hblkhd);  // arena and mmapped
    };
    const long long before = inUse();
    const auto selector = systemProxySelector();
    const long long held = inUse() - before;
    const auto patternBytes = static_cast<long long>(list.size()) - (kManyPatterns - 1);
    std::printf("%-48s %12lld %12lld %8.2f\n", "systemProxySelector(), 100000 patterns", held,
                patternBytes, static_cast<double>(held) / static_cast<double>(patternBytes));
    // Each reading on its own list of 100,000 entries.
    configureReading(kManyPatterns);
    const std::string entries = readingList(kManyPatterns);
    const auto entryBytes = static_cast<long long>(entries.size()) - (kManyPatterns - 1);
    for (const std::string& name : proxyReadingNames()) {
      const ProxyReading reading = proxyReadingNamed(name);
      if (reading == ProxyReading::Library) continue;
      SystemProxyOptions options;
      options.reading = reading;
      const long long start = inUse();
      const auto built = systemProxySelector(options);
      const long long readingHeld = inUse() - start;
      std::printf("%-48s %12lld %12lld %8.2f\n", (name + " reading, 100000 entries").c_str(),
                  readingHeld, entryBytes,
                  static_cast<double>(readingHeld) / static_cast<double>(entryBytes));
    }
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--cases") {
    for (const Case& c : all) std::printf("%s\t%s\n", c.name.c_str(), c.floor.c_str());
    return 0;
  }
  for (const Case& c : all) {
    benchmark::RegisterBenchmark(c.name.c_str(), [&c](benchmark::State& state) { run(state, c); });
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios(all);
  benchmark::Shutdown();
  return 0;
}
