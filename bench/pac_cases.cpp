#include <benchmark/benchmark.h>
#include <duktape.h>

#include <httpproxy/pac.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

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

// The floor: the same script, with the same built-in functions, in this process's own Duktape
// heap, its look-ups answered with nothing as with nameLookups off.
class InProcess {
 public:
  explicit InProcess(const std::string& script) : ctx(duk_create_heap_default()) {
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

const std::string kUrl = "https://www.example.com/";
const std::string kHost = "www.example.com";

foundation::httpproxy::PacOptions benchOptions() {
  foundation::httpproxy::PacOptions options;
  options.helperPath = HTTPPROXY_PAC_HELPER;
  options.nameLookups = false;
  options.myIpAddress = "10.0.0.1";
  return options;
}

}  // namespace

std::vector<Case> pacCases() {
  return {
      {"pac floor: in-process Duktape, ~50 rules", "",
       [] {
         auto engine = std::make_shared<InProcess>(corporateScript());
         return Call([engine] { benchmark::DoNotOptimize(engine->answer(kUrl, kHost)); });
       }},
      {"pac select(): through the helper, ~50 rules", "pac floor: in-process Duktape, ~50 rules",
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
