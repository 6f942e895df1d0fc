// Test helper for the tables of each reading's cases: the case's variables as the lookup of
// SystemProxyOptions, and the answer as the tables write it.
#ifndef HTTPPROXY_TESTS_READINGS_READING_CASE_H
#define HTTPPROXY_TESTS_READINGS_READING_CASE_H

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "httpproxy/proxy.h"
#include "httpproxy/proxy_selector.h"

namespace foundation::httpproxy {

// A lookup of exactly `variables`, each other name unset.
inline std::function<std::optional<std::string>(const std::string&)> lookupOf(
    std::map<std::string, std::string> variables) {
  return [held = std::move(variables)](const std::string& name) -> std::optional<std::string> {
    const auto found = held.find(name);
    if (found == held.end()) return std::nullopt;
    return found->second;
  };
}

// "DIRECT", "host:port" or "" for nothing proposed: a tool's answer is one entry at most, and a
// longer one reads as "(more than one)".
inline std::string oneAnswerText(const ProxyList& answer) {
  if (answer.empty()) return {};
  if (answer.size() > 1) return "(more than one)";
  const Proxy& only = answer[0];
  if (only == Proxy::NO_PROXY) return "DIRECT";
  return only.getHost() + ":" + std::to_string(only.getPort());
}

}  // namespace foundation::httpproxy

#endif  // HTTPPROXY_TESTS_READINGS_READING_CASE_H
