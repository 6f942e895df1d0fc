/*
 * Checks that the native PAC functions behave just like the JavaScript ones they replace. Engine
 * keeps both sets in one Duktape heap and runs a call through each, giving a text of result or
 * error plus a log of coercions, look-ups and clock readings; the two texts must be equal.
 * Arguments and the functions around it generate random calls as JavaScript source, biased towards
 * near matches, and a table adds cases that chance seldom reaches. The reference functions must be
 * saved before the natives are installed.
 */
#include "pac/helper/native_functions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

// pac_functions.js, as the helper has it built in.
extern const char kPacFunctions[];

namespace foundation::httpproxy::pac_helper {
namespace {

// Each name must be a global function of pac_functions.js. A name added here also needs a branch
// in argumentsFor(), whose last branch would otherwise give it timeRange's arguments.
const std::vector<std::string> kNames = {"isPlainHostName", "dnsDomainIs", "localHostOrDomainIs",
                                         "dnsDomainLevels", "shExpMatch",  "isInNet",
                                         "weekdayRange",    "timeRange"};

// One Duktape heap with pac_functions.js, each JavaScript function kept in __reference, and the
// natives installed over them; the clock and the resolver are JavaScript of the test's own, which
// log what they are asked, as every argument's coercion does.
class Engine {
 public:
  Engine() : ctx(duk_create_heap_default()) {
    run(kPacFunctions);
    // __outcome() clears the log and builds the arguments anew, so neither side sees objects or
    // log entries of the other. A result reads like "boolean true | now false": typeof is included
    // so that true and 'true' differ. The local and GMT clocks are an hour apart, which shows a
    // reading of the wrong one.
    run(R"js(
      var __log = [];
      var __testLocal = [2027, 2, 1, 1, 9, 30, 15];
      var __testGmt = [2027, 2, 1, 1, 8, 30, 15];
      function __pacNow(gmt) { __log.push('now ' + gmt); return gmt ? __testGmt : __testLocal; }
      function __pacMyIp(all) { return all ? '10.9.8.7;fd00::1' : '10.9.8.7'; }
      function __pacResolve(host, all) {
        __log.push('resolve ' + host + ' ' + all);
        if (host === 'intranet.example') return all ? '10.1.2.3;fd00::5' : '10.1.2.3';
        if (host === 'v6only.example') return all ? '2001:db8::7' : null;
        return null;
      }
      var __reference = {};
      function __outcome(f, makeArguments) {
        __log = [];
        var outcome;
        try {
          var result = f.apply(null, makeArguments());
          outcome = typeof result + ' ' + String(result);
        } catch (e) {
          outcome = 'threw ' + String(e);
        }
        return outcome + ' | ' + __log.join(', ');
      }
      function __compare(name, makeArguments) {
        return [__outcome(__reference[name], makeArguments),
                __outcome(this[name], makeArguments)];
      }
    )js");
    // Has to come before installNativeFunctions(): afterwards these globals are the natives, and
    // each would be compared with itself.
    for (const std::string& name : kNames) run("__reference." + name + " = " + name + ";");
    installNativeFunctions(ctx);
  }
  // The destructor destroys the heap, so a copy would destroy it a second time.
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine() { duk_destroy_heap(ctx); }

  void run(const std::string& source) {
    if (duk_peval_lstring(ctx, source.data(), source.size()) != 0) {
      ADD_FAILURE() << duk_safe_to_string(ctx, -1) << " in " << source;
    }
    // Evaluation leaves exactly one value, the result or the error, so a single pop balances the
    // stack in both cases.
    duk_pop(ctx);
  }

  bool isNative(const std::string& name) {
    duk_get_global_string(ctx, name.c_str());
    const bool native = duk_is_c_function(ctx, -1) != 0;
    duk_pop(ctx);
    return native;
  }

  // What the JavaScript function and the native give for the arguments that `arguments`, a
  // JavaScript array expression, builds afresh for each: result or error, and the log.
  std::pair<std::string, std::string> compare(const std::string& name,
                                              const std::string& arguments) {
    const std::string source =
        "__compare('" + name + "', function () { return " + arguments + "; })";
    std::pair<std::string, std::string> outcomes;
    if (duk_peval_lstring(ctx, source.data(), source.size()) != 0) {
      outcomes.first = outcomes.second = duk_safe_to_string(ctx, -1);
    } else {
      // The array stays on top of the stack between the two reads: entry 0 is the JavaScript
      // outcome, entry 1 the native one.
      duk_get_prop_index(ctx, -1, 0);
      outcomes.first = duk_safe_to_string(ctx, -1);
      duk_pop(ctx);
      duk_get_prop_index(ctx, -1, 1);
      outcomes.second = duk_safe_to_string(ctx, -1);
      duk_pop(ctx);
    }
    duk_pop(ctx);
    return outcomes;
  }

 private:
  duk_context* ctx;
};

// A JavaScript string literal of `text`, which holds UTF-8.
std::string literal(const std::string& text) {
  std::string out = "'";
  for (const char c : text) {
    // A quote would end the literal and a backslash would swallow the next character. Line breaks
    // are not escaped, so `text` must hold none.
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// Random arguments of the kinds a script may pass: strings from an alphabet that reaches each
// function's cases, and the values whose coercion the JavaScript functions leave to String().
class Arguments {
 public:
  explicit Arguments(unsigned seed) : random(seed) {}

  std::size_t below(std::size_t n) {
    // Both bounds are included, so the result lies in 0 to n - 1. n must be at least 1: for 0, n -
    // 1 would wrap to the largest value.
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  }
  bool chance(int percent) { return below(100) < static_cast<std::size_t>(percent); }

  std::string text(const std::vector<std::string>& alphabet, std::size_t most) {
    std::string out;
    // `most` limits the number of alphabet entries, not of bytes, as an entry may be a character
    // of several bytes. The result may be empty.
    for (std::size_t n = below(most + 1); n > 0; --n) out += alphabet[below(alphabet.size())];
    return out;
  }

  std::string pick(const std::vector<std::string>& choices) {
    return choices[below(choices.size())];
  }

  // A value that is not a plain string, as a JavaScript expression, about one time in `odds`;
  // else `plain`, a string literal.
  std::string maybeOdd(const std::string& plain, int percent = 25) {
    if (!chance(percent)) return plain;
    // Eleven of the twelve cases give something odd and the last returns `plain`, so 25 percent
    // yields an odd value in about 23 calls of 100.
    switch (below(12)) {
      case 0:
        return pick({"0", "1", "-1", "1.5", "NaN", "Infinity", "1e21", "255", "23", "24", "59",
                     "-0", "7", "1e3"});
      case 1:
        return pick({"undefined", "null", "true", "false"});
      case 2:
        // Logs the conversion, so a native that converts an argument twice, or in another order,
        // differs even when the result is the same.
        return "{toString: function () { __log.push('toString'); return " + plain + "; }}";
      case 3:
        return "{toString: function () { __log.push('throws'); throw new Error('no'); }}";
      case 4:
        // Neither method gives a primitive, so the conversion itself throws a TypeError.
        return "{toString: function () { return {}; }, valueOf: function () { return {}; }}";
      case 5:
        // String() takes the inherited toString and ignores valueOf; a native converting to a
        // number instead would give itself away in the log.
        return "{valueOf: function () { __log.push('valueOf'); return 7; }}";
      case 6:
        // String() accepts a symbol, while joining one to a string throws.
        return "Symbol('s')";
      case 7:
        return "[" + plain + ", 2]";
      case 8:
        return "new String(" + plain + ")";
      case 9:
        return "{}";
      case 10:
        return "function () {}";
      default:
        return plain;
    }
  }

  std::string list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return out + "]";
  }

 private:
  std::mt19937 random;
};

const std::vector<std::string> kHostBytes = {
    "a", "b", "A", "B", ".", ".", ":", "-", "1", "é", "\xC4\xB0" /* İ */, "\xE2\x84\xAA" /* K */};

std::string flipCase(Arguments& pick, std::string text) {
  for (char& c : text) {
    // Bit 0x20 is the only difference between the cases of an ASCII letter: 'a' is 0x61, 'A' is
    // 0x41. The range check leaves bytes of longer characters alone.
    if (pick.chance(30) && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) c ^= 0x20;
  }
  return text;
}

// Two related names: often the second a suffix, a first label or a copy of the first, in
// another letter case.
std::pair<std::string, std::string> hostPair(Arguments& pick) {
  const std::string host = pick.text(kHostBytes, 8);
  std::string other = pick.text(kHostBytes, 8);
  switch (pick.below(4)) {
    case 0:
      // The + 1 allows an empty suffix and keeps below() within its precondition when the host
      // itself is empty.
      other = flipCase(pick, host.substr(pick.below(host.size() + 1)));
      break;
    case 1:
      other = flipCase(pick, host) + (pick.chance(50) ? "." + pick.text(kHostBytes, 4) : "");
      break;
    // Two draws of four end here and leave the names unrelated.
    default:
      break;
  }
  return {host, other};
}

std::string address(Arguments& pick) {
  if (pick.chance(15)) {
    return pick.pick({"intranet.example", "v6only.example", "", " 10.1.2.3", "10.1.2.3 ",
                      "0x0a.0.0.1", "1..2.3", "10.1.2.3.", "\xD9\xA1.2.3.4", "fd00::5"});
  }
  // One to five parts, so that addresses with too few or too many come up beside the proper four.
  const std::size_t parts = 1 + pick.below(5);
  std::string out;
  for (std::size_t i = 0; i < parts; ++i) {
    if (i > 0) out += '.';
    // One draw in six takes a number up to 299, beyond what a byte holds; the others take 0 to 2,
    // so that two addresses often agree in a part. The remaining 20 percent are up to four raw
    // digits, which may be empty or start with zeros.
    out += pick.chance(80) ? std::to_string(pick.pick({"0", "10", "255", "1", "2", "3"}) == "0"
                                                ? pick.below(300)
                                                : pick.below(3))
                           : pick.text({"0", "1", "2", "5", "9"}, 4);
  }
  return out;
}

std::string clockSetting(Arguments& pick) {
  // The fields are year, month from 0, day, weekday from 0, hour, minute and second. The weekday
  // is drawn on its own and need not fit the date.
  const auto now = [&pick] {
    return "[2027, " + std::to_string(pick.below(12)) + ", " + std::to_string(1 + pick.below(28)) +
           ", " + std::to_string(pick.below(7)) + ", " + std::to_string(pick.below(24)) + ", " +
           std::to_string(pick.below(60)) + ", " + std::to_string(pick.below(60)) + "]";
  };
  // The two clocks are drawn independently, so mixing them up tends to change the answer.
  return "__testLocal = " + now() + "; __testGmt = " + now() + ";";
}

// The arguments of one call of `name`, as a JavaScript array expression.
std::string argumentsFor(const std::string& name, Arguments& pick) {
  std::vector<std::string> args;
  if (name == "isPlainHostName" || name == "dnsDomainLevels") {
    args.push_back(pick.maybeOdd(literal(pick.text(kHostBytes, 10))));
  } else if (name == "dnsDomainIs" || name == "localHostOrDomainIs") {
    const auto [host, other] = hostPair(pick);
    args = {pick.maybeOdd(literal(host)), pick.maybeOdd(literal(other))};
  } else if (name == "shExpMatch") {
    const std::vector<std::string> letters = {"a", "b", ".", "A", "é"};
    const std::string str = pick.text(letters, 10);
    std::string pattern;
    if (pick.chance(60)) {
      // The string with some of its characters made wild, and stars put in.
      for (const char c : str) {
        // From "ab" this can make "*a?": a star put in before a, a kept, b made wild. A character
        // is sometimes dropped as well, which gives near misses.
        if (pick.chance(15)) pattern += '*';
        if (static_cast<unsigned char>(c) < 0x80 && pick.chance(20)) {
          pattern += pick.chance(50) ? "?" : "*";
        } else if (!pick.chance(5)) {
          pattern += c;
        }
      }
    } else {
      // An unrelated pattern, including a backslash and '[', which are special in regular
      // expressions but have to be treated here as the JavaScript function treats them.
      pattern = pick.text({"a", "b", ".", "*", "?", "A", "é", "\\", "["}, 8);
    }
    args = {pick.maybeOdd(literal(str)), pick.maybeOdd(literal(pattern))};
  } else if (name == "isInNet") {
    // 10 percent instead of the default 25, because there are three arguments: about 73 calls of
    // 100 then have no odd value, against 42.
    args = {pick.maybeOdd(literal(address(pick)), 10), pick.maybeOdd(literal(address(pick)), 10),
            pick.maybeOdd(
                literal(pick.chance(70) ? pick.pick({"255.0.0.0", "255.255.0.0", "255.255.255.255",
                                                     "0.0.0.0", "255.240.0.0"})
                                        : address(pick)),
                10)};
  } else if (name == "weekdayRange") {
    // None to three names, among them a lower-case one, an unknown one and an empty one.
    for (std::size_t n = pick.below(4); n > 0; --n) {
      args.push_back(pick.maybeOdd(
          literal(pick.pick({"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT", "mon", "XYZ", ""})),
          10));
    }
  } else {  // timeRange
    // None to seven arguments, so that unsupported counts occur too. Numbers run to 69, past the
    // last hour and the last minute.
    for (std::size_t n = pick.below(8); n > 0; --n) {
      args.push_back(
          pick.maybeOdd(literal(pick.chance(80) ? std::to_string(pick.below(70))
                                                : pick.pick({"", "007", "9.5", " 9", "1e1", "0x10",
                                                             "99999999999999999999999"})),
                        20));
    }
  }
  // Missing and surplus arguments, and the clock's last "GMT".
  if (pick.chance(10) && !args.empty()) args.pop_back();
  if (pick.chance(5)) args.push_back("'extra'");
  // Added after the other changes so that it stays last. The variants in lower case and as a
  // String object show whether the native compares the marker as the JavaScript does.
  if ((name == "weekdayRange" || name == "timeRange") && pick.chance(30)) {
    args.push_back(pick.chance(80) ? "'GMT'" : pick.pick({"'gmt'", "new String('GMT')"}));
  }
  return pick.list(args);
}

TEST(NativeFunctionsTest, EachReplacesItsFunction) {
  Engine engine;
  // The comparisons below rely on this: a function that was never replaced would agree with
  // itself.
  for (const std::string& name : kNames) EXPECT_TRUE(engine.isNative(name)) << name;
}

// Every native against the JavaScript function it replaced, on random arguments: the same
// result, or the same error, after the same coercions, look-ups and clock readings.
TEST(NativeFunctionsTest, AgreeWithTheJavaScriptFunctions) {
  Engine engine;
  for (const std::string& name : kNames) {
    // Seeding from the name gives each function its own sequence, which repeats from run to run
    // with the same standard library.
    Arguments pick(static_cast<unsigned>(std::hash<std::string>()(name)));
    int failures = 0;
    // Five mismatches end the rounds for this function, which keeps the output readable; the next
    // function still gets its turn.
    for (int i = 0; i < 4000 && failures < 5; ++i) {
      const std::string setting = clockSetting(pick);
      const std::string arguments = argumentsFor(name, pick);
      // Set once before compare(), so both sides see the same time.
      engine.run(setting);
      const auto [reference, native] = engine.compare(name, arguments);
      if (reference != native) {
        ++failures;
        ADD_FAILURE() << name << "(" << arguments << ") after " << setting
                      << "\n  JavaScript: " << reference << "\n  native:     " << native;
      }
    }
  }
}

// Cases that random arguments reach rarely: the walk's fall-backs to the last star, and
// addresses at the edges of the masks.
TEST(NativeFunctionsTest, AgreeOnNamedCases) {
  Engine engine;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"shExpMatch", "['aaab', '*a*b']"},
      {"shExpMatch", "['abab', '*ab']"},
      {"shExpMatch", "['', '*']"},
      {"shExpMatch", "['', '']"},
      {"shExpMatch", "['a', '']"},
      {"shExpMatch", "['http://legacy3.example/x', 'http://legacy3.example/*']"},
      {"shExpMatch", "['www.partner4.example', '*.partner4.example']"},
      {"shExpMatch", "['a.b', 'a?b']"},
      {"shExpMatch", "['a+b', 'a+b']"},
      {"isInNet", "['10.15.255.255', '10.0.0.0', '255.240.0.0']"},
      {"isInNet", "['10.16.0.0', '10.0.0.0', '255.240.0.0']"},
      {"isInNet", "['intranet.example', '10.0.0.0', '255.0.0.0']"},
      {"isInNet", "['nowhere.example', '10.0.0.0', '255.0.0.0']"},
      {"isInNet", "['010.000.000.001', '10.0.0.0', '255.0.0.0']"},
      {"isInNet", "['1.2.3.4', '1.2.3.4', '255.255.255.256']"},
      {"localHostOrDomainIs", "['www', 'WWW.example.com']"},
      {"localHostOrDomainIs", "['www.example.com', 'www']"},
      {"localHostOrDomainIs", "['', '.example']"},
      {"dnsDomainIs", "['www.Example.COM', '.example.com']"},
      {"dnsDomainIs", "['\\u212Aa', 'ka']"},
      {"dnsDomainLevels", "['a.b.c']"},
      {"weekdayRange", "['MON', 'FRI', 'GMT']"},
      {"weekdayRange", "['SAT', 'MON']"},
      {"weekdayRange", "['GMT']"},
      {"timeRange", "[9, 17]"},
      {"timeRange", "['22', '6']"},
      {"timeRange", "[9, 30, 0, 17, 0, 0, 'GMT']"},
      {"timeRange", "['GMT']"},
  };
  for (const auto& [name, arguments] : cases) {
    const auto [reference, native] = engine.compare(name, arguments);
    EXPECT_EQ(reference, native) << name << "(" << arguments << ")";
  }
  // The last second of a Saturday, at every bound.
  engine.run("__testLocal = [2027, 11, 31, 6, 23, 59, 59]; __testGmt = __testLocal;");
  for (const std::string arguments :
       {"[23]", "['23', '23']", "[23, 59, 23, 59]", "[23, 59, 59, 23, 59, 59]", "[0, 23]",
        "['SAT']", "['FRI', 'SAT']", "['SAT', 'SUN', 'GMT']"}) {
    // Index 2 is the first letter after the bracket and quote: S or F can only begin a weekday
    // here, while the time cases have a digit or a comma there.
    const std::string name =
        arguments[2] == 'S' || arguments[2] == 'F' ? "weekdayRange" : "timeRange";
    const auto [reference, native] = engine.compare(name, arguments);
    EXPECT_EQ(reference, native) << name << "(" << arguments << ")";
    // Agreement alone would also hold if both sides were wrong, so the answer itself is checked:
    // the outcome starts with the type and value, and the log follows.
    EXPECT_EQ(native.rfind("boolean true", 0), 0u) << name << "(" << arguments << ")";
  }
}

}  // namespace
}  // namespace foundation::httpproxy::pac_helper
