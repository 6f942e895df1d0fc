#!/usr/bin/env bash
# Fails when the shared library exports a symbol outside the public API, or misses a part of it.
set -euo pipefail
library=$1

# Each symbol with its version node ("name@@HTTPPROXY_1.0.0"); the nodes themselves are left out.
versioned=$(nm -D --defined-only "$library" | awk '$2 != "A"' | c++filt | cut -d' ' -f3-)
symbols=$(sed 's/@@*HTTPPROXY_[0-9.]*$//' <<<"$versioned")

classes='(Proxy|ProxyList|ProxyCredentials|PasswordCredentials|ProxySelector|ProxyEnvironment|DesktopProxySettings)'
factories='(thisProxySelector|directConnectionSelector|compositeProxySelector|systemProxySelector|environmentVariableOverrideProxySelector'
factories+='|desktopProxySelector|desktopReadingNames|detectedDesktop'
factories+='|checkProxyEnvironment|explainSystemProxy|maskPassword|maskUserInfo|emptyMeansUnset|proxyReadingName|proxyReadingNames|proxyReadingNamed|proxyReadingVersions|systemProxyOptionsNamed|proxyExplanationReasonName|proxyExplanationReasonNamed|shownHost)'
public="^(foundation::httpproxy::${classes}::"
public+="|foundation::httpproxy::${factories}(\\[abi:cxx11\\])?\\("
public+="|foundation::httpproxy::operator<<\\(std::(ostream|basic_ostream<char, std::char_traits<char> >)&, foundation::httpproxy::Proxy(List)? const&\\)$"
public+="|(typeinfo|typeinfo name|vtable) for foundation::httpproxy::${classes}$)"

status=0
unexpected=$(grep -Ev "$public" <<<"$symbols" || true)
if [ -n "$unexpected" ]; then
  echo "Exported but not part of the public API:"
  echo "$unexpected"
  status=1
fi

for required in 'foundation::httpproxy::Proxy::NO_PROXY' \
                'foundation::httpproxy::thisProxySelector(' \
                'foundation::httpproxy::directConnectionSelector(' \
                'foundation::httpproxy::compositeProxySelector(' \
                'foundation::httpproxy::systemProxySelector(' \
                'foundation::httpproxy::environmentVariableOverrideProxySelector(' \
                'foundation::httpproxy::operator<<(' \
                'foundation::httpproxy::Proxy::Proxy(' \
                'foundation::httpproxy::ProxyList::append(' \
                'foundation::httpproxy::ProxyList::size() const' \
                'foundation::httpproxy::compositeProxySelector(std::vector<' \
                'typeinfo for foundation::httpproxy::ProxySelector' \
                'typeinfo for foundation::httpproxy::ProxyCredentials' \
                'vtable for foundation::httpproxy::PasswordCredentials' \
                'foundation::httpproxy::ProxyEnvironment::explain(' \
                'foundation::httpproxy::checkProxyEnvironment(' \
                'foundation::httpproxy::explainSystemProxy(' \
                'foundation::httpproxy::maskPassword' \
                'foundation::httpproxy::maskUserInfo' \
                'foundation::httpproxy::systemProxySelector(foundation::httpproxy::SystemProxyOptions const&)' \
                'foundation::httpproxy::ProxyList::operator[](unsigned long) const' \
                'foundation::httpproxy::ProxyList::at(unsigned long) const' \
                'foundation::httpproxy::ProxyList const&)' \
                'foundation::httpproxy::emptyMeansUnset(' \
                'foundation::httpproxy::proxyReadingNamed(' \
                'foundation::httpproxy::systemProxyOptionsNamed(' \
                'foundation::httpproxy::proxyReadingVersions' \
                'foundation::httpproxy::proxyExplanationReasonNamed(' \
                'foundation::httpproxy::shownHost[abi:cxx11](' \
                'foundation::httpproxy::ProxyList::operator==(' \
                'foundation::httpproxy::desktopProxySelector(' \
                'foundation::httpproxy::DesktopProxySettings::explain('; do
  if ! grep -qF -- "$required" <<<"$symbols"; then
    echo "Missing from the exported API: $required"
    status=1
  fi
done

# The calls of 1.0.0 keep their version; those added since carry the version that added them, so
# that a program using them refuses to start with an older library instead of failing later.
while IFS= read -r line; do
  case "$line" in
    *DesktopProxySettings* | *desktopProxySelector* | *desktopReadingNames* | *detectedDesktop*)
      expected=HTTPPROXY_1.3.0 ;;
    *"ProxyList::operator[]"* | *"ProxyList::at("* | *"operator<<("*"ProxyList const&)"* | *emptyMeansUnset* | *proxyReadingName* | *proxyReadingVersions* | *systemProxyOptionsNamed* | *proxyExplanationReason* | *shownHost* | \
      *"ProxyList::operator=="* | *"ProxyList::operator!="* | \
      *"ProxyEnvironment::ProxyEnvironment(std::function<"*"SystemProxyOptions const&)"*)
      expected=HTTPPROXY_1.2.0 ;;
    *ProxyEnvironment* | *checkProxyEnvironment* | *explainSystemProxy* | *maskPassword* | \
      *maskUserInfo* | *SystemProxyOptions*)
      expected=HTTPPROXY_1.1.0 ;;
    *) expected=HTTPPROXY_1.0.0 ;;
  esac
  if [[ "$line" != *"@@$expected" ]]; then
    echo "Not in version $expected: $line"
    status=1
  fi
done < <(grep 'foundation::httpproxy::' <<<"$versioned")

soname=$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
if [ "$soname" != "libhttpproxy.so.1" ]; then
  echo "SONAME is '$soname', expected libhttpproxy.so.1"
  status=1
fi
exit $status
