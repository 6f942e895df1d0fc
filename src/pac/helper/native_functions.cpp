#include "pac/helper/native_functions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace foundation::httpproxy::pac_helper {

namespace {

// Where each native keeps the JavaScript function it replaced: a hidden symbol, which no script
// can name.
const char* const kReference = DUK_HIDDEN_SYMBOL("reference");

// Duktape reports an error by longjmp(), past any C++ destructor: the natives hold only values
// that have none (views into strings on Duktape's stack, numbers, arrays of bytes).

// Hands the call to the JavaScript function this native replaced, with the same arguments.
duk_ret_t reference(duk_context* ctx) {
  const duk_idx_t count = duk_get_top(ctx);
  duk_push_current_function(ctx);
  duk_get_prop_string(ctx, -1, kReference);
  duk_remove(ctx, -2);
  duk_insert(ctx, 0);
  duk_call(ctx, count);
  return 1;
}

// The bytes of argument `index` when it is a string (a symbol is one to Duktape's C interface,
// and String() would give its description instead).
bool stringAt(duk_context* ctx, duk_idx_t index, std::string_view& text) {
  if (!duk_is_string(ctx, index) || duk_is_symbol(ctx, index)) return false;
  duk_size_t size = 0;
  const char* data = duk_get_lstring(ctx, index, &size);
  text = std::string_view(data, size);
  return true;
}

// Whether every byte is ASCII: then a byte is a character, as JavaScript counts them, and
// toLowerCase() changes only A to Z. Duktape keeps other text in its own extended UTF-8.
bool isAscii(std::string_view text) {
  unsigned char any = 0;
  for (const char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

bool asciiStringAt(duk_context* ctx, duk_idx_t index, std::string_view& text) {
  return stringAt(ctx, index, text) && isAscii(text);
}

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

duk_ret_t pushBoolean(duk_context* ctx, bool value) {
  duk_push_boolean(ctx, value ? 1 : 0);
  return 1;
}

duk_ret_t isPlainHostName(duk_context* ctx) {
  std::string_view host;
  if (!stringAt(ctx, 0, host)) return reference(ctx);
  return pushBoolean(ctx, host.find_first_of(".:") == std::string_view::npos);
}

duk_ret_t dnsDomainIs(duk_context* ctx) {
  std::string_view host;
  std::string_view domain;
  if (!asciiStringAt(ctx, 0, host) || !asciiStringAt(ctx, 1, domain)) return reference(ctx);
  return pushBoolean(ctx, host.size() >= domain.size() &&
                              equalIgnoringCase(host.substr(host.size() - domain.size()), domain));
}

duk_ret_t localHostOrDomainIs(duk_context* ctx) {
  std::string_view host;
  std::string_view hostdom;
  if (!asciiStringAt(ctx, 0, host) || !asciiStringAt(ctx, 1, hostdom)) return reference(ctx);
  if (equalIgnoringCase(host, hostdom)) return pushBoolean(ctx, true);
  return pushBoolean(ctx, host.find('.') == std::string_view::npos &&
                              equalIgnoringCase(hostdom.substr(0, hostdom.find('.')), host));
}

duk_ret_t dnsDomainLevels(duk_context* ctx) {
  std::string_view host;
  if (!stringAt(ctx, 0, host)) return reference(ctx);
  std::size_t dots = 0;
  for (const char c : host) dots += c == '.' ? 1 : 0;
  duk_push_number(ctx, static_cast<double>(dots));
  return 1;
}

// shExpMatch()'s walk in pac_functions.js, over bytes, which are its characters in ASCII.
bool shellMatch(std::string_view str, std::string_view shexp) {
  std::size_t s = 0;
  std::size_t p = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (s < str.size()) {
    if (p < shexp.size() && (shexp[p] == '?' || (shexp[p] != '*' && shexp[p] == str[s]))) {
      ++s;
      ++p;
    } else if (p < shexp.size() && shexp[p] == '*') {
      star = p++;
      resume = s;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  while (p < shexp.size() && shexp[p] == '*') ++p;
  return p == shexp.size();
}

duk_ret_t shExpMatch(duk_context* ctx) {
  std::string_view str;
  std::string_view shexp;
  if (!asciiStringAt(ctx, 0, str) || !asciiStringAt(ctx, 1, shexp)) return reference(ctx);
  return pushBoolean(ctx, shellMatch(str, shexp));
}

// __pacIPv4() of pac_functions.js: four parts split at '.', each one to three ASCII digits, at
// most 255.
bool parseIPv4(std::string_view text, std::array<unsigned, 4>& bytes) {
  std::size_t part = 0;
  std::size_t digits = 0;
  unsigned value = 0;
  for (const char c : text) {
    if (c == '.') {
      if (digits == 0 || part == 3) return false;
      bytes[part++] = value;
      digits = 0;
      value = 0;
    } else if (c >= '0' && c <= '9' && digits < 3) {
      value = value * 10 + static_cast<unsigned>(c - '0');
      if (value > 255) return false;
      ++digits;
    } else {
      return false;
    }
  }
  if (digits == 0 || part != 3) return false;
  bytes[3] = value;
  return true;
}

duk_ret_t isInNet(duk_context* ctx) {
  std::string_view host;
  std::string_view pattern;
  std::string_view mask;
  if (!stringAt(ctx, 0, host) || !stringAt(ctx, 1, pattern) || !stringAt(ctx, 2, mask)) {
    return reference(ctx);
  }
  std::array<unsigned, 4> p{};
  std::array<unsigned, 4> m{};
  if (!parseIPv4(pattern, p) || !parseIPv4(mask, m)) return pushBoolean(ctx, false);
  std::array<unsigned, 4> a{};
  // A name is resolved by the parent, through the JavaScript function's dnsResolve().
  if (!parseIPv4(host, a)) return reference(ctx);
  for (std::size_t i = 0; i < 4; ++i) {
    if ((a[i] & m[i]) != (p[i] & m[i])) return pushBoolean(ctx, false);
  }
  return pushBoolean(ctx, true);
}

// ---- Time ---------------------------------------------------------------------------------

// The arguments before a last "GMT" (__pacClock()), and the clock that it asks for, from the
// helper's __pacNow(): [year, month, day, weekday, hour, minute, second].
struct Clock {
  duk_idx_t arguments = 0;
  std::array<double, 7> now{};
};

Clock clockOf(duk_context* ctx) {
  Clock clock;
  clock.arguments = duk_get_top(ctx);
  std::string_view last;
  const bool gmt = clock.arguments > 0 && stringAt(ctx, clock.arguments - 1, last) && last == "GMT";
  if (gmt) --clock.arguments;
  duk_get_global_string(ctx, "__pacNow");
  duk_push_boolean(ctx, gmt ? 1 : 0);
  duk_call(ctx, 1);
  for (duk_uarridx_t i = 0; i < clock.now.size(); ++i) {
    duk_get_prop_index(ctx, -1, i);
    clock.now[i] = duk_get_number(ctx, -1);
    duk_pop(ctx);
  }
  duk_pop(ctx);
  return clock;
}

// __pacWithin(): whether `value` lies in [low, high], wrapping around when low comes after high.
bool within(double value, double low, double high) {
  return low <= high ? value >= low && value <= high : value >= low || value <= high;
}

constexpr std::string_view kDays[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

int dayIndex(std::string_view name) {
  for (int i = 0; i < 7; ++i) {
    if (kDays[i] == name) return i;
  }
  return -1;
}

duk_ret_t weekdayRange(duk_context* ctx) {
  const duk_idx_t count = duk_get_top(ctx);
  std::string_view names[2];
  for (duk_idx_t i = 0; i < count; ++i) {
    std::string_view text;
    if (!stringAt(ctx, i, text)) return reference(ctx);
    if (i < 2) names[i] = text;
  }
  const Clock clock = clockOf(ctx);
  if (clock.arguments < 1 || clock.arguments > 2) return pushBoolean(ctx, false);
  const int first = dayIndex(names[0]);
  const int last = clock.arguments == 2 ? dayIndex(names[1]) : first;
  if (first < 0 || last < 0) return pushBoolean(ctx, false);
  return pushBoolean(ctx, within(clock.now[3], first, last));
}

// A timeRange() argument as the JavaScript function reads it: a string of ASCII digits, or a
// number that String() writes so (an integer from 0 up to 1e21), as a number; false otherwise.
// Only comparisons with 59 and below follow, so a longer string's value is held at a bound.
bool timeNumber(duk_context* ctx, duk_idx_t index, double& value) {
  if (duk_is_number(ctx, index)) {
    value = duk_get_number(ctx, index);
    return value >= 0 && value < 1e21 && value == std::floor(value);
  }
  std::string_view text;
  stringAt(ctx, index, text);
  if (text.empty()) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = std::min(value * 10 + (c - '0'), 1e9);
  }
  return true;
}

duk_ret_t timeRange(duk_context* ctx) {
  const duk_idx_t count = duk_get_top(ctx);
  for (duk_idx_t i = 0; i < count; ++i) {
    if (!duk_is_number(ctx, i) && (!duk_is_string(ctx, i) || duk_is_symbol(ctx, i))) {
      return reference(ctx);
    }
  }
  const Clock clock = clockOf(ctx);
  std::array<double, 6> args{};
  if (clock.arguments > 6) return pushBoolean(ctx, false);
  for (duk_idx_t i = 0; i < clock.arguments; ++i) {
    if (!timeNumber(ctx, i, args[static_cast<std::size_t>(i)])) return pushBoolean(ctx, false);
  }
  const double hour = clock.now[4];
  const double minute = clock.now[5];
  const double second = clock.now[6];
  switch (clock.arguments) {
    case 1:
      return pushBoolean(ctx, args[0] <= 23 && hour == args[0]);
    case 2:
      if (args[0] > 23 || args[1] > 23) return pushBoolean(ctx, false);
      return pushBoolean(ctx, within(hour, args[0], args[1]));
    case 4:
      if (args[0] > 23 || args[2] > 23 || args[1] > 59 || args[3] > 59) {
        return pushBoolean(ctx, false);
      }
      return pushBoolean(
          ctx, within(hour * 60 + minute, args[0] * 60 + args[1], args[2] * 60 + args[3]));
    case 6:
      if (args[0] > 23 || args[3] > 23 || args[1] > 59 || args[4] > 59 || args[2] > 59 ||
          args[5] > 59) {
        return pushBoolean(ctx, false);
      }
      return pushBoolean(
          ctx, within((hour * 60 + minute) * 60 + second, (args[0] * 60 + args[1]) * 60 + args[2],
                      (args[3] * 60 + args[4]) * 60 + args[5]));
    default:
      return pushBoolean(ctx, false);
  }
}

struct Native {
  const char* name;
  duk_c_function function;
  duk_idx_t arguments;
};

constexpr Native kNatives[] = {
    {"isPlainHostName", isPlainHostName, 1},
    {"dnsDomainIs", dnsDomainIs, 2},
    {"localHostOrDomainIs", localHostOrDomainIs, 2},
    {"dnsDomainLevels", dnsDomainLevels, 1},
    {"shExpMatch", shExpMatch, 2},
    {"isInNet", isInNet, 3},
    {"weekdayRange", weekdayRange, DUK_VARARGS},
    {"timeRange", timeRange, DUK_VARARGS},
};

}  // namespace

void installNativeFunctions(duk_context* ctx) {
  for (const Native& native : kNatives) {
    duk_push_c_function(ctx, native.function, native.arguments);
    duk_push_string(ctx, "name");
    duk_push_string(ctx, native.name);
    duk_def_prop(ctx, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_FORCE);
    duk_get_global_string(ctx, native.name);
    duk_put_prop_string(ctx, -2, kReference);
    duk_put_global_string(ctx, native.name);
  }
}

}  // namespace foundation::httpproxy::pac_helper
