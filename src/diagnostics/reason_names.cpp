/*
 * Maps the reasons of a proxy explanation to their spelled names and back, both by a linear scan
 * of one constant table. The two directions treat a miss differently: a value outside the table
 * yields an empty view, while an unknown name throws.
 */
#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "httpproxy/diagnostics.h"
#include "parsing/quoted_text.h"

namespace foundation::httpproxy {

namespace {

using Reason = ProxyExplanation::Reason;

// In the order of the enum, which a test holds to every value.
constexpr std::array<std::pair<Reason, std::string_view>, 11> kReasons = {{
    {Reason::Bypassed, "bypassed"},
    {Reason::UnreadablePort, "unreadable-port"},
    {Reason::Proxied, "proxied"},
    {Reason::NoVariableForScheme, "no-variable-for-scheme"},
    {Reason::Unset, "unset"},
    {Reason::Empty, "empty"},
    {Reason::UnusablePort, "unusable-port"},
    {Reason::Refused, "refused"},
    {Reason::NotReadUnderCgi, "not-read-under-cgi"},
    {Reason::NothingProposed, "nothing-proposed"},
    {Reason::NotProxiedByRule, "not-proxied-by-rule"},
}};

}  // namespace

std::string_view proxyExplanationReasonName(ProxyExplanation::Reason reason) noexcept {
  for (const auto& [value, name] : kReasons) {
    if (value == reason) return name;
  }
  // Reached when the value has no row in the table, such as an integer cast to the enum; being
  // noexcept, the function reports that by an empty view.
  return {};
}

// The match is exact and case-sensitive: "proxied" is found, "Proxied" throws, with the accepted
// names listed in the message.
ProxyExplanation::Reason proxyExplanationReasonNamed(std::string_view name) {
  for (const auto& [value, text] : kReasons) {
    if (text == name) return value;
  }
  std::string known;
  for (const auto& [value, text] : kReasons) {
    known += (known.empty() ? "" : ", ") + std::string(text);
  }
  throw std::invalid_argument("no explanation reason is named " + quotedText(name) + " (" + known +
                              ")");
}

}  // namespace foundation::httpproxy
