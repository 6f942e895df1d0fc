// The label-boundary suffix match that the tools each apply to no_proxy names (curl's
// lib/noproxy.c, Go's httpproxy useProxy(), Python's proxy_bypass_environment()), the one rule
// they really share; how each folds letter case and strips dots stays with its reading.
#ifndef HTTPPROXY_SRC_READINGS_DOMAIN_MATCH_H
#define HTTPPROXY_SRC_READINGS_DOMAIN_MATCH_H

#include <string_view>

namespace foundation::httpproxy::readings {

// Whether `name` is `domain` itself or a name under it: ends in '.' and `domain`. Bytes are
// compared as they are; fold both first where letter case is to be ignored.
constexpr bool isDomainOrUnder(std::string_view name, std::string_view domain) noexcept {
  if (name.size() < domain.size() || name.substr(name.size() - domain.size()) != domain) {
    return false;
  }
  return name.size() == domain.size() || name[name.size() - domain.size() - 1] == '.';
}

static_assert(isDomainOrUnder("example.com", "example.com"));
static_assert(isDomainOrUnder("www.example.com", "example.com"));
static_assert(!isDomainOrUnder("notexample.com", "example.com"));
static_assert(!isDomainOrUnder("com", "example.com"));
static_assert(!isDomainOrUnder("example.com.", "example.com"));  // a trailing dot is kept
static_assert(isDomainOrUnder("host.", ""));  // the empty domain: names ending in '.'
static_assert(!isDomainOrUnder("host", ""));

}  // namespace foundation::httpproxy::readings

#endif  // HTTPPROXY_SRC_READINGS_DOMAIN_MATCH_H
