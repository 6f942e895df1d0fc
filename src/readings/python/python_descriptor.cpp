#include <string>
#include <string_view>
#include <vector>

#include "readings/descriptor.h"
#include "readings/python/python_reading.h"
#include "readings/variables.h"

namespace foundation::httpproxy::readings {

namespace {

// Python 3.11 Lib/urllib/request.py getproxies_environment(): every variable whose name,
// lower-cased, ends in "_proxy"; then "for name, value, proxy_name in environment: if name[-6:] ==
// '_proxy'", so the lower-case spelling wins, and an empty one removes its scheme.
std::vector<std::string> pythonProxyVariables(std::string_view scheme, ToolVersion) {
  const std::string lower = std::string(scheme) + "_proxy";
  return {lower, asciiUpperName(lower)};
}

std::string pythonDirectByRule(const std::string& firstVariable, bool firstIsEmpty) {
  if (firstIsEmpty) {
    return "in Python an empty " + firstVariable + " switches its scheme off";
  }
  // getproxies_environment(): "if 'REQUEST_METHOD' in os.environ: proxies.pop('http', None)".
  return "Python does not read HTTP_PROXY while REQUEST_METHOD is set";
}

std::optional<std::string> pythonWrittenEntry(std::string_view list, ToolVersion,
                                              std::string_view held) {
  return writtenPythonEntry(list, held);
}

}  // namespace

const ReadingDescriptor& pythonDescriptor() noexcept {
  static constexpr ReadingDescriptor kPython{
      ProxyReading::Python,
      "python",
      "Python",
      "Python 3.11 to 3.13's urllib.request, which read alike",
      "Debian 12's Python 3.11 and Debian 13's Python 3.13",
      "3.11 3.12 3.13",
      {"3.11", "3.13"},
      "every <scheme>_proxy and no_proxy in any letter case, the lower-case one winning and an "
      "empty one switching its scheme off, and REQUEST_METHOD",
      "the request's: 80 for http URLs, 443 for the CONNECT of https URLs",
      "with a lookup function it asks for the lower- and upper-case names of no_proxy and of the "
      "proxies of http, https, ftp, file, data, ws, wss, gopher, default and unknown only, since a "
      "lookup cannot list names",
      {/*addressRanges=*/false, /*bypassPorts=*/true, /*caseInsensitive=*/true,
       /*nameCoversSubdomains=*/true, /*dotCoversName=*/true, /*bareIpv6=*/false,
       /*portWhenNone=*/80, /*tlsToHttpsProxy=*/false, /*socksProxy=*/false,
       /*upperWhenLowerEmpty=*/false, /*upperHttpWhenLowerEmpty=*/false, /*allProxy=*/false,
       /*anyCaseName=*/true},
      pythonProxyVariables,
      pythonDirectByRule,
      pythonWrittenEntry,
  };
  return kPython;
}

}  // namespace foundation::httpproxy::readings
