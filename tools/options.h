// The command line of the httpproxy command.
#ifndef HTTPPROXY_TOOLS_OPTIONS_H
#define HTTPPROXY_TOOLS_OPTIONS_H

#include <httpproxy/proxy_selector.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace foundation::httpproxy::tool {

struct Options {
  bool help = false;
  bool version = false;
  bool json = false;
  bool explain = false;
  bool check = false;                // report doubtful settings instead of answering URLs
  bool useEnvironment = true;        // the system selector
  bool useOverride = true;           // the QX_PROXY_* selector
  SystemProxyOptions reading;        // --reading: the reading and version, no lookup
  std::string environ;               // --environ FILE; empty: the process environment
  std::vector<std::string> proxies;  // --proxy specifications, in order
  std::vector<std::string> urls;     // empty: read them from standard input
  // --pac FILE and the evaluation's options.
  std::string pac;
  std::string pacNow;   // --pac-now YYYY-MM-DDTHH:MM:SS, local time, or with Z
  std::string pacMyIp;  // --pac-my-ip ADDR
  bool pacNoDns = false;
  long pacTimeout = 0;  // --pac-timeout MS; 0: the library's
  // --desktop [NAME]: the desktop's settings; an empty name is detected from XDG_CURRENT_DESKTOP.
  bool desktop = false;
  std::string desktopName;
};

// A command line that cannot be followed; what() is the one-line message for the user.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the arguments with getopt_long. Throws UsageError.
Options parseOptions(int argc, char** argv);

// The text of --help.
std::string usageText();

}  // namespace foundation::httpproxy::tool

#endif  // HTTPPROXY_TOOLS_OPTIONS_H
