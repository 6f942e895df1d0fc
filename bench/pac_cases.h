// The cases of a benchmark: each a name, the floor it is divided by, and how to set one call up.
// The PAC selector's cases come from pac_cases.cpp where it is built, and are none elsewhere.
#ifndef HTTPPROXY_BENCH_PAC_CASES_H
#define HTTPPROXY_BENCH_PAC_CASES_H

#include <functional>
#include <string>
#include <vector>

// One call of a case; its setup has run already.
using Call = std::function<void()>;

struct Case {
  std::string name;
  std::string floor;  // the case its figures are divided by; empty for a floor itself
  std::function<Call()> setup;
};

// The PAC selector on a corporate script of about fifty rules, without name look-ups, against the
// floor of evaluating the same script in this process with the same engine; and the first answer,
// the helper's start included.
std::vector<Case> pacCases();

// --pac-floor FILE: answers each line of standard input with the script FILE evaluated in this
// process, as `httpproxy --pac FILE` answers it: the floor of the command's run over many URLs.
int pacFloor(const char* path);

#endif  // HTTPPROXY_BENCH_PAC_CASES_H
