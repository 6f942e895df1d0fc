// httpproxy-pac-helper: evaluates one proxy auto-config script for the PAC selector, in a process
// of its own and inside a sandbox, with Debian's Duktape. It talks only over two pipes from its
// parent (pac/protocol.h), its requests on descriptor 0 and its replies on 1, and asks its parent
// for every name look-up.
//
//   httpproxy-pac-helper --memory BYTES       the helper, as the selector starts it
//   httpproxy-pac-helper --check-sandbox      enters the sandbox, then tries to open a file and a
//                                             socket and to map executable memory, and writes
//                                             what became of each, and whether the helper has a
//                                             network namespace of its own
#include <duktape.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pac/helper/native_functions.h"
#include "pac/helper/sandbox.h"
#include "pac/helper/watchdog.h"
#include "pac/protocol.h"

// pac_functions.js, built in.
extern const char kPacFunctions[];

namespace {

namespace protocol = foundation::httpproxy::pac_protocol;

constexpr int kRequests = 0;
constexpr int kReplies = 1;

bool writeAll(const char* data, std::size_t size, int fd) {
  while (size > 0) {
    const ssize_t put = write(fd, data, size);
    if (put > 0) {
      data += put;
      size -= static_cast<std::size_t>(put);
    } else if (put == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

// In one write: a header written alone would wake the parent for it, and again for the body. The
// message is built in a buffer kept from one message to the next.
void send(char type, std::string_view body) {
  static std::string message;
  char header[protocol::kHeaderSize];
  protocol::encodeHeader({type, static_cast<std::uint32_t>(body.size())}, header);
  message.assign(header, sizeof header);
  message.append(body);
  if (!writeAll(message.data(), message.size(), kReplies)) _exit(3);
}

// What has been read of the requests and not yet taken: [inboxStart, inboxEnd) of `inbox`. A
// message comes with its header in one read.
std::vector<char> inbox;
std::size_t inboxStart = 0;
std::size_t inboxEnd = 0;

bool readMore() {
  constexpr std::size_t kChunk = 4096;
  if (inboxStart > 0) {
    std::memmove(inbox.data(), inbox.data() + inboxStart, inboxEnd - inboxStart);
    inboxEnd -= inboxStart;
    inboxStart = 0;
  }
  if (inbox.size() - inboxEnd < kChunk) inbox.resize(inboxEnd + kChunk);
  while (true) {
    const ssize_t got = read(kRequests, inbox.data() + inboxEnd, inbox.size() - inboxEnd);
    if (got > 0) {
      inboxEnd += static_cast<std::size_t>(got);
      return true;
    }
    if (got == 0 || errno != EINTR) return false;
  }
}

// The next message, or false when the parent has gone. `body` stays valid until the next call.
bool receive(char& type, std::string_view& body) {
  if (inboxStart == inboxEnd) inboxStart = inboxEnd = 0;
  while (true) {
    const std::size_t have = inboxEnd - inboxStart;
    if (have >= protocol::kHeaderSize) {
      char header[protocol::kHeaderSize];
      std::memcpy(header, inbox.data() + inboxStart, sizeof header);
      const protocol::Header read = protocol::decodeHeader(header);
      if (read.size > protocol::kMostMessage) return false;
      if (have - sizeof header >= read.size) {
        type = read.type;
        body = std::string_view(inbox.data() + inboxStart + sizeof header, read.size);
        inboxStart += sizeof header + read.size;
        return true;
      }
    }
    if (!readMore()) return false;
  }
}

// The milliseconds a message allows, as the parent wrote them.
std::chrono::milliseconds allowanceOf(std::string_view text) {
  long milliseconds = 0;
  std::from_chars(text.data(), text.data() + text.size(), milliseconds);
  return std::chrono::milliseconds(milliseconds);
}

// ---- The heap, with a ceiling of its own below the address space's -----------------------

struct Budget {
  std::size_t used = 0;
  std::size_t limit = 0;
  bool refused = false;  // an allocation was refused since the last look
};

constexpr std::size_t kHeader = 16;  // keeps the caller's block aligned as malloc's is

void* allocate(void* udata, duk_size_t size) {
  auto& budget = *static_cast<Budget*>(udata);
  if (size > budget.limit - budget.used) {
    budget.refused = true;
    return nullptr;
  }
  auto* block = static_cast<char*>(std::malloc(size + kHeader));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &size, sizeof size);
  budget.used += size;
  return block + kHeader;
}

void release(void* udata, void* pointer) {
  if (pointer == nullptr) return;
  auto& budget = *static_cast<Budget*>(udata);
  char* block = static_cast<char*>(pointer) - kHeader;
  duk_size_t size;
  std::memcpy(&size, block, sizeof size);
  budget.used -= size;
  std::free(block);
}

void* reallocate(void* udata, void* pointer, duk_size_t size) {
  if (pointer == nullptr) return allocate(udata, size);
  if (size == 0) {
    release(udata, pointer);
    return nullptr;
  }
  auto& budget = *static_cast<Budget*>(udata);
  char* block = static_cast<char*>(pointer) - kHeader;
  duk_size_t old;
  std::memcpy(&old, block, sizeof old);
  if (size > old && size - old > budget.limit - budget.used) {
    budget.refused = true;
    return nullptr;
  }
  auto* grown = static_cast<char*>(std::realloc(block, size + kHeader));
  if (grown == nullptr) return nullptr;
  std::memcpy(grown, &size, sizeof size);
  budget.used = budget.used - old + size;
  return grown + kHeader;
}

void fatal(void*, const char* message) {
  send(protocol::kExhausted, std::string("the engine stopped: ") + (message ? message : ""));
  _exit(4);
}

// ---- The natives the built-in functions call ----------------------------------------------

// A time as the parent sends it: year, month, day, weekday, hour, minute, second.
constexpr std::size_t kTimeFields = 7;
using TimeFields = std::array<int, kTimeFields>;

struct Evaluation {
  TimeFields local{};
  TimeFields gmt{};
  std::string myIp;
  std::string myIps;
};

Evaluation current;

duk_ret_t resolveNative(duk_context* ctx) {
  const std::string_view host = duk_safe_to_string(ctx, 0);
  const bool all = duk_to_boolean(ctx, 1) != 0;
  send(protocol::kLookUp, std::string(all ? "*" : "4") + '\0' +
                              std::string(host.substr(0, protocol::kMostLookUpName)));
  char type;
  std::string_view body;
  if (!receive(type, body) || type != protocol::kResolved) _exit(5);
  if (body == "-") {
    duk_push_null(ctx);
  } else {
    duk_push_lstring(ctx, body.data(), body.size());
  }
  return 1;
}

// alert(text): its text goes to the parent, which keeps it in the evaluation's explanation.
duk_ret_t alertNative(duk_context* ctx) {
  duk_size_t size = 0;
  const char* text = duk_safe_to_lstring(ctx, 0, &size);
  send(protocol::kAlert, std::string_view(text, std::min<std::size_t>(size, protocol::kMostAlert)));
  return 0;
}

duk_ret_t nowNative(duk_context* ctx) {
  const TimeFields& fields = duk_to_boolean(ctx, 0) ? current.gmt : current.local;
  duk_push_array(ctx);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    duk_push_int(ctx, fields[i]);
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
  }
  return 1;
}

duk_ret_t myIpNative(duk_context* ctx) {
  const std::string& address = duk_to_boolean(ctx, 0) ? current.myIps : current.myIp;
  duk_push_lstring(ctx, address.data(), address.size());
  return 1;
}

// The error on the stack's top as one line, with the line of the script where Duktape knows it.
std::string errorText(duk_context* ctx) {
  // duk_safe_to_string() puts the string in the value's place: a copy is coerced.
  duk_dup(ctx, -1);
  std::string text = duk_safe_to_string(ctx, -1);
  duk_pop(ctx);
  if (!duk_is_error(ctx, -1) || text.find("(line ") != std::string::npos) return text;
  duk_get_prop_string(ctx, -1, "lineNumber");
  long line = duk_is_number(ctx, -1) ? static_cast<long>(duk_get_number(ctx, -1)) : 0;
  duk_pop(ctx);
  if (line == 0) {
    // Thrown by the top level, the error carries its line in its stack alone:
    // "at [anon] (the PAC script:3)".
    duk_get_prop_string(ctx, -1, "stack");
    const std::string stack = duk_is_string(ctx, -1) ? duk_get_string(ctx, -1) : "";
    duk_pop(ctx);
    const std::string mark = "(the PAC script:";
    const std::size_t at = stack.find(mark);
    if (at != std::string::npos) line = std::atol(stack.c_str() + at + mark.size());
  }
  if (line > 0) text += " (line " + std::to_string(line) + ")";
  return text;
}

// Compiles and runs `source` as a program named `name`; false with the error on the stack.
bool run(duk_context* ctx, const std::string& source, const char* name) {
  duk_push_string(ctx, name);
  if (duk_pcompile_lstring_filename(ctx, 0, source.data(), source.size()) != 0) return false;
  if (duk_pcall(ctx, 0) != DUK_EXEC_SUCCESS) return false;
  duk_pop(ctx);
  return true;
}

// The numbers of a time's field, separated by commas; the missing ones are 0.
TimeFields timeOf(std::string_view text) {
  TimeFields numbers{};
  for (int& number : numbers) {
    const std::size_t end = std::min(text.find(','), text.size());
    std::from_chars(text.data(), text.data() + end, number);
    text.remove_prefix(end == text.size() ? end : end + 1);
  }
  return numbers;
}

// The fields of a kEvaluate message, in place; false when there are not as many.
bool evaluateFields(std::string_view body,
                    std::array<std::string_view, protocol::kEvaluateFields>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::size_t end = body.find('\0');
    if ((end == std::string_view::npos) != (i + 1 == fields.size())) return false;
    fields[i] = body.substr(0, end);
    body.remove_prefix(end == std::string_view::npos ? body.size() : end + 1);
  }
  return true;
}

int serve(std::size_t memoryBytes) {
  Budget budget{0, memoryBytes};
  duk_context* ctx = duk_create_heap(allocate, reallocate, release, &budget, fatal);
  if (ctx == nullptr) return 6;
  for (const auto& [name, function, arguments] :
       {std::tuple<const char*, duk_c_function, duk_idx_t>{"__pacResolve", resolveNative, 2},
        {"__pacNow", nowNative, 1},
        {"__pacMyIp", myIpNative, 1},
        {"alert", alertNative, 1}}) {
    duk_push_c_function(ctx, function, arguments);
    duk_put_global_string(ctx, name);
  }
  if (!run(ctx, kPacFunctions, "pac_functions.js")) {
    send(protocol::kRefused, "the built-in functions do not compile: " + errorText(ctx));
    return 7;
  }
  foundation::httpproxy::pac_helper::installNativeFunctions(ctx);

  constexpr std::size_t kLeastCollected = 1u << 20;
  std::size_t collectAbove = std::max(2 * budget.used, kLeastCollected);
  std::string function;
  char type;
  std::string_view body;
  std::array<std::string_view, protocol::kEvaluateFields> fields;
  while (receive(type, body)) {
    if (type == protocol::kScript) {
      // The allowance, then the script, which may hold NUL bytes of its own.
      const auto [allowance, script] = protocol::decodeFirstField(body);
      foundation::httpproxy::pac_helper::armWatchdog(allowanceOf(allowance));
      const bool ran = run(ctx, std::string(script), "the PAC script");
      foundation::httpproxy::pac_helper::disarmWatchdog();
      if (!ran) {
        send(protocol::kRefused, errorText(ctx));
        duk_pop(ctx);
        continue;
      }
      function.clear();
      for (const char* name : {"FindProxyForURLEx", "FindProxyForURL"}) {
        duk_get_global_string(ctx, name);
        const bool defined = duk_is_function(ctx, -1) != 0;
        duk_pop(ctx);
        if (defined) {
          function = name;
          break;
        }
      }
      if (function.empty()) {
        send(protocol::kRefused, "it defines no FindProxyForURL (or FindProxyForURLEx) function");
      } else {
        send(protocol::kReady, function);
      }
      continue;
    }
    if (type != protocol::kEvaluate) return 8;
    if (!evaluateFields(body, fields)) return 9;
    current.local = timeOf(fields[2]);
    current.gmt = timeOf(fields[3]);
    current.myIp.assign(fields[4]);
    current.myIps.assign(fields[5]);
    if (function.empty()) {
      send(protocol::kFailed, "the script defines no FindProxyForURL function");
      continue;
    }
    foundation::httpproxy::pac_helper::armWatchdog(allowanceOf(fields[6]));
    char reply = protocol::kAnswer;
    std::string text;
    duk_get_global_string(ctx, function.c_str());
    duk_push_lstring(ctx, fields[0].data(), fields[0].size());
    duk_push_lstring(ctx, fields[1].data(), fields[1].size());
    if (duk_pcall(ctx, 2) != DUK_EXEC_SUCCESS) {
      reply = protocol::kFailed;
      text = "it threw " + errorText(ctx);
    } else if (!duk_is_string(ctx, -1)) {
      duk_dup(ctx, -1);
      const std::string shown = duk_safe_to_string(ctx, -1);
      duk_pop(ctx);
      reply = protocol::kFailed;
      text = "it returned no string but " + shown.substr(0, 80);
    } else {
      duk_size_t size = 0;
      const char* answer = duk_get_lstring(ctx, -1, &size);
      if (size > protocol::kMostAnswer) {
        reply = protocol::kFailed;
        text = "its answer is longer than " + std::to_string(protocol::kMostAnswer) + " bytes";
      } else {
        text.assign(answer, size);
      }
    }
    duk_pop(ctx);
    if (budget.refused) {
      // A heap that stays more than half full once collected is the script's state grown past
      // its ceiling (a cache of every host, say): every later evaluation would fail too, so this
      // helper ends, and its parent starts a fresh one.
      budget.refused = false;
      duk_gc(ctx, 0);
      collectAbove = std::max(2 * budget.used, kLeastCollected);
      if (budget.used > budget.limit / 2) {
        send(protocol::kExhausted, (reply == protocol::kFailed ? text + "; " : std::string()) +
                                       "the script's heap is full, so its helper is replaced");
        return 0;
      }
    }
    foundation::httpproxy::pac_helper::disarmWatchdog();
    send(reply, text);
    // Reference counting frees what an evaluation leaves but its cycles, which a full collection
    // frees once the heap has doubled since the last one; after the answer, which it need not hold
    // up.
    if (budget.used > collectAbove) {
      duk_gc(ctx, 0);
      collectAbove = std::max(2 * budget.used, kLeastCollected);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t memory = 256u << 20;
  bool checkSandbox = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--memory" && i + 1 < argc) {
      memory = std::strtoull(argv[++i], nullptr, 10);
    } else if (argument == "--check-sandbox") {
      checkSandbox = true;
    } else {
      return 2;
    }
  }
  // The address space is `memory` and 64 MiB more for the program and its libraries; the script's
  // heap gets three quarters of `memory` (serve() below), so that a script that asks for more gets
  // an error, not a crash.
  bool ownNetwork = false;
  if (!foundation::httpproxy::pac_helper::prepareWatchdog() ||
      !foundation::httpproxy::pac_helper::enterSandbox(memory + (64u << 20), 3600, ownNetwork)) {
    return 10;
  }
  if (checkSandbox) {
    const int file = open("/etc/hostname", O_RDONLY);
    const int openError = errno;
    const int net = socket(AF_INET, SOCK_STREAM, 0);
    const int socketError = errno;
    const long page = 4096;
    const void* code =
        mmap(nullptr, page, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const int mmapError = errno;
    void* data = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    const int turned = data == MAP_FAILED ? -2 : mprotect(data, page, PROT_READ | PROT_EXEC);
    const int mprotectError = errno;
    const auto outcome = [](int result, int error) {
      return result >= 0      ? std::string("allowed")
             : error == EPERM ? "EPERM"
                              : std::to_string(error);
    };
    const std::string report =
        "open " + outcome(file, openError) + "\nsocket " + outcome(net, socketError) +
        "\nexecutable mmap " + outcome(code == MAP_FAILED ? -1 : 0, mmapError) +
        "\nexecutable mprotect " + outcome(turned, mprotectError) + "\nnetwork namespace " +
        (ownNetwork ? "own" : "shared (this kernel allows no unprivileged user namespace)") + "\n";
    return writeAll(report.data(), report.size(), STDOUT_FILENO) ? 0 : 1;
  }
  return serve(memory * 3 / 4);
}
