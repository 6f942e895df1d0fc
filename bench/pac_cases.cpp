#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <duktape.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httpproxy/pac.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pac/helper/native_functions.h"
#include "pac_cases.h"

// pac_functions.js, as the helper has it built in.
extern const char kPacFunctions[];

namespace {

std::string fileText(const char* path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string corporateScript() { return fileText(HTTPPROXY_CORPORATE_PAC); }

// The floor: the same script, with the helper's built-in functions, in this process's own Duktape
// heap, its look-ups answered with nothing as with nameLookups off; with `natives` false, the
// functions are pac_functions.js alone.
class InProcess {
 public:
  explicit InProcess(const std::string& script, bool natives = true)
      : ctx(duk_create_heap_default()) {
    const auto native = [this](const char* name, duk_c_function function, duk_idx_t arguments) {
      duk_push_c_function(ctx, function, arguments);
      duk_put_global_string(ctx, name);
    };
    native(
        "__pacResolve",
        [](duk_context* c) -> duk_ret_t {
          duk_push_null(c);
          return 1;
        },
        2);
    native(
        "__pacMyIp",
        [](duk_context* c) -> duk_ret_t {
          duk_push_string(c, "10.0.0.1");
          return 1;
        },
        1);
    native(
        "__pacNow",
        [](duk_context* c) -> duk_ret_t {
          duk_push_array(c);
          const int now[] = {2027, 2, 1, 1, 9, 30, 0};
          for (duk_uarridx_t i = 0; i < 7; ++i) {
            duk_push_int(c, now[i]);
            duk_put_prop_index(c, -2, i);
          }
          return 1;
        },
        1);
    for (const std::string& source : {std::string(kPacFunctions), script}) {
      if (duk_peval_lstring(ctx, source.data(), source.size()) != 0) {
        std::fprintf(stderr, "the floor's script does not run: %s\n", duk_safe_to_string(ctx, -1));
        std::exit(1);
      }
      duk_pop(ctx);
      if (natives && source.data() != script.data()) {
        foundation::httpproxy::pac_helper::installNativeFunctions(ctx);
      }
    }
  }
  InProcess(const InProcess&) = delete;
  InProcess& operator=(const InProcess&) = delete;
  ~InProcess() { duk_destroy_heap(ctx); }

  std::string answer(const std::string& url, const std::string& host) {
    duk_get_global_string(ctx, "FindProxyForURL");
    duk_push_lstring(ctx, url.data(), url.size());
    duk_push_lstring(ctx, host.data(), host.size());
    std::string answer;
    if (duk_pcall(ctx, 2) == DUK_EXEC_SUCCESS && duk_is_string(ctx, -1))
      answer = duk_get_string(ctx, -1);
    duk_pop(ctx);
    return answer;
  }

 private:
  duk_context* ctx;
};

// pacparser (Debian's libpacparser1), a peer run as a black box in this process, opened at run
// time so that the benchmarks build without it; the same script, look-ups left to its own
// functions, which this script makes only for addresses.
class Pacparser {
 public:
  static std::shared_ptr<Pacparser> open(const std::string& script) {
    void* library = dlopen("libpacparser.so.1", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    auto peer = std::shared_ptr<Pacparser>(new Pacparser(library));
    if (peer->init == nullptr || peer->parse == nullptr || peer->find == nullptr ||
        peer->cleanup == nullptr || peer->init() == 0 || peer->parse(script.c_str()) == 0) {
      return nullptr;
    }
    return peer;
  }
  Pacparser(const Pacparser&) = delete;
  Pacparser& operator=(const Pacparser&) = delete;
  ~Pacparser() {
    if (cleanup != nullptr) cleanup();
    dlclose(library);
  }

  const char* answer(const std::string& url, const std::string& host) {
    return find(url.c_str(), host.c_str());
  }

 private:
  explicit Pacparser(void* opened)
      : library(opened),
        init(reinterpret_cast<int (*)()>(dlsym(library, "pacparser_init"))),
        parse(reinterpret_cast<int (*)(const char*)>(dlsym(library, "pacparser_parse_pac_string"))),
        find(reinterpret_cast<char* (*)(const char*, const char*)>(
            dlsym(library, "pacparser_find_proxy"))),
        cleanup(reinterpret_cast<void (*)()>(dlsym(library, "pacparser_cleanup"))) {}

  void* library;
  int (*init)();
  int (*parse)(const char*);
  char* (*find)(const char*, const char*);
  void (*cleanup)();
};

// What no helper can save: a message of a request's size to another process over a socket pair,
// and one back, each waking the other process.
class Echo {
 public:
  Echo() {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) std::exit(1);
    child = fork();
    if (child == 0) {
      close(ends[0]);
      char buffer[256];
      ssize_t got;
      while ((got = read(ends[1], buffer, sizeof buffer)) > 0) {
        if (write(ends[1], buffer, static_cast<std::size_t>(got)) != got) break;
      }
      _exit(0);
    }
    close(ends[1]);
  }
  Echo(const Echo&) = delete;
  Echo& operator=(const Echo&) = delete;
  ~Echo() {
    close(ends[0]);
    waitpid(child, nullptr, 0);
  }

  void roundTrip() {
    char message[100] = {'E'};
    if (write(ends[0], message, sizeof message) != sizeof message) std::exit(1);
    std::size_t got = 0;
    while (got < sizeof message) {
      pollfd ready{ends[0], POLLIN, 0};
      poll(&ready, 1, -1);
      const ssize_t part = read(ends[0], message + got, sizeof message - got);
      if (part <= 0) std::exit(1);
      got += static_cast<std::size_t>(part);
    }
  }

 private:
  int ends[2] = {-1, -1};
  pid_t child = -1;
};

const std::string kUrl = "https://www.example.com/";
const std::string kHost = "www.example.com";

foundation::httpproxy::PacOptions benchOptions() {
  foundation::httpproxy::PacOptions options;
  options.helperPath = HTTPPROXY_PAC_HELPER;
  options.nameLookups = false;
  options.myIpAddress = "10.0.0.1";
  return options;
}

const char* const kPacFloor = "pac floor: in-process Duktape, ~50 rules";
const char* const kPacSelect = "pac select(): through the helper, ~50 rules";

}  // namespace

std::vector<Case> pacCases() {
  std::vector<Case> cases = {
      {kPacFloor, "",
       [] {
         auto engine = std::make_shared<InProcess>(corporateScript());
         return Call([engine] { benchmark::DoNotOptimize(engine->answer(kUrl, kHost)); });
       }},
      {"pac in-process Duktape, functions in JavaScript", kPacFloor,
       [] {
         auto engine = std::make_shared<InProcess>(corporateScript(), false);
         return Call([engine] { benchmark::DoNotOptimize(engine->answer(kUrl, kHost)); });
       }},
      {"pac round trip: a message each way to another process", kPacFloor,
       [] {
         auto echo = std::make_shared<Echo>();
         return Call([echo] { echo->roundTrip(); });
       }},
      {kPacSelect, kPacFloor,
       [] {
         std::shared_ptr<foundation::httpproxy::ProxySelector> selector =
             foundation::httpproxy::pacProxySelector(corporateScript(), benchOptions());
         return Call([selector] { benchmark::DoNotOptimize(selector->select(kUrl)); });
       }},
      {"pac first answer: helper start, compile, select", "",
       [] {
         const std::string script = corporateScript();
         return Call([script] {
           benchmark::DoNotOptimize(
               foundation::httpproxy::pacProxySelector(script, benchOptions())->select(kUrl));
         });
       }},
  };
  // Divided by select(): how many times this library's answer pacparser's takes.
  if (Pacparser::open(corporateScript()) != nullptr) {
    cases.push_back({"pac peer: pacparser in process, ~50 rules", kPacSelect, [] {
                       std::shared_ptr<Pacparser> peer = Pacparser::open(corporateScript());
                       return Call([peer] { benchmark::DoNotOptimize(peer->answer(kUrl, kHost)); });
                     }});
  }
  return cases;
}

int pacFloor(const char* path) {
  InProcess engine(fileText(path));
  std::string line;
  std::string out;
  while (std::getline(std::cin, line)) {
    // The host as the command's selector shows it to the script: what stands after "//" up to
    // the next '/', ':' or '?'.
    const std::size_t start = line.find("//");
    const std::size_t from = start == std::string::npos ? 0 : start + 2;
    const std::size_t end = line.find_first_of("/:?", from);
    out += line;
    out += '\t';
    out += engine.answer(line, line.substr(from, end == std::string::npos ? end : end - from));
    out += '\n';
    if (out.size() > 65536) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
