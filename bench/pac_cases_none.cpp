#include <cstdio>

#include "pac_cases.h"

std::vector<Case> pacCases() { return {}; }

int pacFloor(const char*) {
  std::fprintf(stderr, "this build has no PAC selector\n");
  return 2;
}
