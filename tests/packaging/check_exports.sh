#!/usr/bin/env bash
# Fails when the shared library exports a symbol outside the public API, or misses a part of it.
set -euo pipefail
library=$1

symbols=$(nm -D --defined-only "$library" | c++filt | cut -d' ' -f3-)

classes='(Proxy|ProxyList|ProxyCredentials|PasswordCredentials|ProxySelector)'
factories='(thisProxySelector|directConnectionSelector|compositeProxySelector|systemProxySelector|environmentVariableOverrideProxySelector)'
public="^(foundation::httpproxy::${classes}::"
public+="|foundation::httpproxy::${factories}\\("
public+="|foundation::httpproxy::operator<<\\(std::(ostream|basic_ostream<char, std::char_traits<char> >)&, foundation::httpproxy::Proxy const&\\)$"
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
                'vtable for foundation::httpproxy::PasswordCredentials'; do
  if ! grep -qF -- "$required" <<<"$symbols"; then
    echo "Missing from the exported API: $required"
    status=1
  fi
done

soname=$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
if [ "$soname" != "libhttpproxy.so.1" ]; then
  echo "SONAME is '$soname', expected libhttpproxy.so.1"
  status=1
fi
exit $status
