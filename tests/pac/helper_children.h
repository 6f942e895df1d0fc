// The PAC helpers that this process started, as /proc shows them: for the tests that count them.
#ifndef HTTPPROXY_TESTS_PAC_HELPER_CHILDREN_H
#define HTTPPROXY_TESTS_PAC_HELPER_CHILDREN_H

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// This process's children named after the helper, sorted; with `withZombies` false, those that
// have ended and wait to be reaped are left out.
inline std::vector<pid_t> pacHelperChildren(bool withZombies) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || line.find("(httpproxy-pac") == std::string::npos) continue;
    int parent = 0;
    char state = 0;
    std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent);
    if (parent == getpid() && (withZombies || state != 'Z')) found.push_back(pid);
  }
  closedir(proc);
  std::sort(found.begin(), found.end());
  return found;
}

#endif  // HTTPPROXY_TESTS_PAC_HELPER_CHILDREN_H
