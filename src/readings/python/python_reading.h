// The environment read as Python's urllib reads it: Python 3.11's Lib/urllib/request.py
// (getproxies_environment(), proxy_bypass_environment(), _parse_proxy() and ProxyHandler), with
// Lib/http/client.py's default ports and _get_hostport().
#ifndef HTTPPROXY_SRC_READINGS_PYTHON_READING_H
#define HTTPPROXY_SRC_READINGS_PYTHON_READING_H

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "environment/environment.h"
#include "httpproxy/proxy_selector.h"
#include "readings/reading_decision.h"
#include "readings/version.h"

namespace foundation::httpproxy::readings {

// The first name of the no_proxy value `list`, as written (stripped), that urllib reads as the
// entry `held` (a ReadingDecision::entry of its selector); nullopt where none is.
std::optional<std::string> writtenPythonEntry(std::string_view list, std::string_view held);

// A selector that answers as urllib would, through its handler chain: its proxy alone;
// Proxy::NO_PROXY alone where urllib goes direct; nothing where it would speak TLS or FTP to the
// proxy, or cannot open the request at all. Reads the variables from `source` (the process
// environment when null, every name ending in "_proxy" in any case, as Python does; through a
// lookup, the lower- and upper-case names of no_proxy and of the proxies of http, https, ftp,
// file, data, ws, wss, gopher, default and unknown) once, here. With `taken`, and the process
// environment, appends REQUEST_METHOD and each variable that Python takes for a proxy or the
// bypass list, with its value, in the environment's order.
// `version` is the Python release followed.
std::shared_ptr<ReadingSelector> pythonProxySelector(const VariableSource* source,
                                                     ToolVersion version,
                                                     std::vector<VariableLookup>* taken = nullptr);

}  // namespace foundation::httpproxy::readings

#endif  // HTTPPROXY_SRC_READINGS_PYTHON_READING_H
