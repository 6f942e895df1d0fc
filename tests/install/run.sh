#!/usr/bin/env bash
# Installs the built library into a fresh prefix and builds and runs the consumer against it three
# ways: find_package, pkg-config and add_subdirectory. Then packages it as .deb files.
set -euo pipefail
build_dir=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
consumer="$source_dir/tests/install"

echo "== install"
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
libdir=$(dirname "$(find "$work/prefix" -name 'libhttpproxy.so' | head -1)")
for file in include/httpproxy/proxy.h include/httpproxy/proxy_selector.h include/httpproxy/diagnostics.h \
  include/httpproxy/export.h; do
  test -f "$work/prefix/$file" || { echo "not installed: $file"; exit 1; }
done
test -L "$libdir/libhttpproxy.so" && test -L "$libdir/libhttpproxy.so.1" && test -f "$libdir/libhttpproxy.so.1.3.0"
test -f "$libdir/cmake/httpproxy/httpproxyConfig.cmake"
test -f "$libdir/cmake/httpproxy/httpproxyConfigVersion.cmake"
test -f "$libdir/pkgconfig/httpproxy.pc"
test "$("$work/prefix/bin/httpproxy" --version)" = "httpproxy 1.3.0"
test -f "$work/prefix/share/man/man1/httpproxy.1.gz"
if [ -x "$build_dir/examples/httpproxy-fetch" ]; then
  "$work/prefix/bin/httpproxy-fetch" --help | grep -q '^Usage: httpproxy-fetch'
  test -f "$work/prefix/share/man/man1/httpproxy-fetch.1.gz"
fi
test -f "$work/prefix/share/doc/httpproxy/LICENSE"
if find "$work/prefix" -name '*.h' -path '*include*' | xargs grep -l 'boost' ; then
  echo "an installed header includes Boost"; exit 1
fi

echo "== find_package"
cmake -S "$consumer" -B "$work/find" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/find" >/dev/null
"$work/find/consumer"
# The diagnostics example finds what the command finds, and answers what it answers, from the
# same environment.
(
  export http_proxy=proxy.corp.example https_proxy=http://alice:pw@proxy.corp.example:3128
  export no_proxy=10.0.0.0/8,.intra.example,Example.com
  unset HTTP_PROXY HTTPS_PROXY ftp_proxy FTP_PROXY NO_PROXY REQUEST_METHOD
  urls=(http://example.com/ https://www.intra.example/ https://bob:pw@10.1.2.3:8443/ ftp://x/)
  "$work/find/diagnostics" "${urls[@]}" >"$work/answers" 2>"$work/log"
  "$work/prefix/bin/httpproxy" --no-override "${urls[@]}" >"$work/command-answers"
  diff "$work/command-answers" "$work/answers"
  sed -n 's/^warning: \([a-z-]*\): .*/\1/p' "$work/log" >"$work/codes"
  "$work/prefix/bin/httpproxy" --check --json --no-override |
    sed -n 's/^ *"code": "\(.*\)",$/\1/p' >"$work/command-codes" || true
  test -s "$work/codes"
  diff "$work/command-codes" "$work/codes"
  test "$(grep -c '^debug: ' "$work/log")" -eq ${#urls[@]}
  if grep -q 'pw' "$work/log" "$work/answers"; then echo "the example printed a password"; exit 1; fi
)
# The libcurl adapter is installed, with its component, exactly when it was built (with the
# examples or without them).
if compgen -G "$build_dir/CMakeFiles/Export/*/httpproxyCurlTargets.cmake" >/dev/null; then
  test -f "$work/prefix/include/httpproxy/curl.h"
  "$work/find/consumer_curl"
  mkdir -p "$work/component"
  cat > "$work/component/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(component_check LANGUAGES CXX)
find_package(httpproxy 1.0 CONFIG REQUIRED COMPONENTS curl)
if(NOT TARGET httpproxy::curl)
  message(FATAL_ERROR "the curl component gave no httpproxy::curl")
endif()
CMAKE
  cmake -S "$work/component" -B "$work/component/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
else
  test ! -e "$work/prefix/include/httpproxy/curl.h"
fi
# The PAC selector is installed, with its helper beside the library, exactly when it was built.
if [ -x "$build_dir/httpproxy/httpproxy-pac-helper" ]; then
  test -x "$libdir/httpproxy/httpproxy-pac-helper"
  "$work/find/consumer_pac"
else
  test ! -e "$work/prefix/include/httpproxy/pac.h"
fi
# SameMajorVersion: 1.x satisfies a request for 1.0, never one for 2.0.
mkdir -p "$work/major"
cat > "$work/major/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(major_check LANGUAGES CXX)
find_package(httpproxy 2.0 CONFIG QUIET)
if(httpproxy_FOUND)
  message(FATAL_ERROR "find_package accepted a request for major version 2")
endif()
# ...while the same search finds 1.x, so the refusal above is the version's.
find_package(httpproxy 1.0 CONFIG REQUIRED)
CMAKE
cmake -S "$work/major" -B "$work/major/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null

echo "== pkg-config"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
test "$(pkg-config --modversion httpproxy)" = 1.3.0
# shellcheck disable=SC2046
c++ -std=c++17 -o "$work/pkgconfig-consumer" "$consumer/consumer.cpp" \
  $(pkg-config --cflags --libs httpproxy) -Wl,-rpath,"$(pkg-config --variable=libdir httpproxy)"
"$work/pkgconfig-consumer"
if [ -x "$build_dir/httpproxy/httpproxy-pac-helper" ]; then
  test "$(pkg-config --modversion httpproxy-pac)" = 1.3.0
  # shellcheck disable=SC2046
  c++ -std=c++17 -o "$work/pkgconfig-consumer-pac" "$consumer/consumer_pac.cpp" \
    $(pkg-config --cflags --libs httpproxy-pac) -Wl,-rpath,"$(pkg-config --variable=libdir httpproxy-pac)"
  "$work/pkgconfig-consumer-pac"
fi
# The README's usage example is a whole program, as it stands there.
awk '/^## Usage/ { inside = 1 } inside && /^```cpp$/ { block = 1; next } block && /^```$/ { exit }
     block' "$source_dir/README.md" >"$work/readme_usage.cpp"
grep -q 'int main' "$work/readme_usage.cpp"
# shellcheck disable=SC2046
c++ -std=c++17 -o "$work/readme-usage" "$work/readme_usage.cpp" \
  $(pkg-config --cflags --libs httpproxy) -Wl,-rpath,"$(pkg-config --variable=libdir httpproxy)"
test "$(env -i http_proxy=http://p.example:3128 "$work/readme-usage" http://example.com/ | head -1)" = \
  "http://example.com/: PROXY p.example:3128; DIRECT"

# The README's C example, built as C99 with the pkg-config line it shows.
awk '/^### From C$/ { inside = 1 } inside && /^```c$/ { block = 1; next } block && /^```$/ { exit }
     block' "$source_dir/README.md" >"$work/readme_c.c"
grep -q '^`cc app.c $(pkg-config --cflags --libs httpproxy)`' "$source_dir/README.md"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -pedantic -Werror -o "$work/readme-c" "$work/readme_c.c" \
  $(pkg-config --cflags --libs httpproxy) -Wl,-rpath,"$(pkg-config --variable=libdir httpproxy)"
test "$(env -i http_proxy=http://p.example:3128 "$work/readme-c" http://example.com/)" = \
  "$(printf 'http://example.com/\tPROXY p.example:3128; DIRECT')"

echo "== add_subdirectory"
cmake -S "$consumer" -B "$work/sub" -G Ninja -DHTTPPROXY_SOURCE_DIR="$source_dir" >"$work/sub.log"
# Configure announces what it builds there, and nothing it does not.
grep -q -- '-- httpproxy: httpproxy-fetch: not built' "$work/sub.log" ||
  { cat "$work/sub.log"; echo "configure under a parent does not say httpproxy-fetch is not built"; exit 1; }
if grep -q 'Debian packages' "$work/sub.log"; then echo "a subproject announced Debian packages"; exit 1; fi
cmake --build "$work/sub" >/dev/null
"$work/sub/consumer"
if [ -x "$work/sub/consumer_curl" ]; then "$work/sub/consumer_curl"; fi
if ninja -C "$work/sub" -t targets all | grep -qE '^(httpproxy_tests|httpproxy_example|httpproxy_tool)'; then
  echo "add_subdirectory built the library's tests, examples or command"; exit 1
fi
# Nothing in the parent's cache is ours, and its install takes the shared library alone.
if grep '^HTTPPROXY_' "$work/sub/CMakeCache.txt" | grep -v '^HTTPPROXY_SOURCE_DIR:'; then echo "the subproject wrote into the cache"; exit 1; fi
DESTDIR="$work/sub-destdir" cmake --install "$work/sub" --prefix /opt/app >/dev/null
installed=$(cd "$work/sub-destdir" && find . -not -type d | sort | tr '\n' ' ')
test "$installed" = "./opt/app/lib/libhttpproxy.so.1 ./opt/app/lib/libhttpproxy.so.1.3.0 " ||
  { echo "a parent's install took: $installed"; exit 1; }
# BUILD_SHARED_LIBS=OFF gives a static library, which a parent's program takes in whole.
cmake -S "$consumer" -B "$work/static" -G Ninja -DHTTPPROXY_SOURCE_DIR="$source_dir" \
  -DBUILD_SHARED_LIBS=OFF >/dev/null
cmake --build "$work/static" >/dev/null
test -f "$work/static/httpproxy/libhttpproxy.a"
if readelf -d "$work/static/consumer" | grep -q libhttpproxy; then
  echo "the static build's program needs libhttpproxy.so"; exit 1
fi
"$work/static/consumer"

echo "== Debian packages"
(cd "$work" && cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work/deb" >/dev/null)
runtime=$(ls "$work"/deb/libhttpproxy1_*.deb)
tool=$(ls "$work"/deb/httpproxy_*.deb)
development=$(ls "$work"/deb/libhttpproxy-dev_*.deb)
contents() { dpkg-deb -c "$1" | awk '{print $6}' | grep -v '/$'; }
# The library package holds what carries the SONAME and its documentation, nothing else, so that a
# later libhttpproxy2 can be installed beside it.
unexpected=$(contents "$runtime" | grep -Ev '^\./usr/lib/[^/]+/libhttpproxy\.so\.1(\.[0-9]+\.[0-9]+)?$|^\./usr/share/doc/libhttpproxy1/(copyright|changelog\.gz)$' || true)
if [ -n "$unexpected" ]; then echo "libhttpproxy1 holds more than the library: $unexpected"; exit 1; fi
dpkg-deb -I "$runtime" shlibs | grep -qx 'libhttpproxy 1 libhttpproxy1 (>= 1.3.0)'
dpkg-deb -I "$runtime" triggers | grep -qx 'activate-noawait ldconfig'
# The symbols file is the committed one, which packaging found true of the library.
diff <(dpkg-deb -I "$runtime" symbols) "$source_dir/cmake/debian/libhttpproxy1.symbols"
for package in "$runtime" "$tool"; do
  tree="$work/tree/$(basename "$package")"
  mkdir -p "$tree"
  dpkg-deb -x "$package" "$tree"
  while IFS= read -r -d '' elf; do
    if readelf -S "$elf" | grep -q '\.comment'; then echo "not stripped of .comment: $elf"; exit 1; fi
  done < <(find "$tree/usr/bin" "$tree/usr/lib" -type f -print0 2>/dev/null)
done
contents "$tool" | grep -qx './usr/bin/httpproxy'
contents "$tool" | grep -qx './usr/share/man/man1/httpproxy.1.gz'
if [ -x "$build_dir/examples/httpproxy-fetch" ]; then
  contents "$tool" | grep -qx './usr/bin/httpproxy-fetch'
  contents "$tool" | grep -qx './usr/share/man/man1/httpproxy-fetch.1.gz'
fi
# The commands link the libraries, whose packages they depend on.
dpkg-deb -f "$tool" Depends | grep -q 'libhttpproxy1 (>= 1.3.0)' ||
  { echo "the command does not depend on libhttpproxy1: $(dpkg-deb -f "$tool" Depends)"; exit 1; }
if [ -x "$build_dir/httpproxy/httpproxy-pac-helper" ]; then
  dpkg-deb -f "$tool" Depends | grep -q 'libhttpproxy-pac1 (>= 1.3.0)' ||
    { echo "the command does not depend on libhttpproxy-pac1: $(dpkg-deb -f "$tool" Depends)"; exit 1; }
fi
contents "$development" | grep -q '/usr/include/httpproxy/proxy_selector.h$'
contents "$development" | grep -q 'pkgconfig/httpproxy.pc$'
if [ -f "$work/prefix/include/httpproxy/curl.h" ]; then
  contents "$development" | grep -q '/usr/include/httpproxy/curl.h$'
  dpkg-deb -f "$development" Suggests | grep -q libcurl
fi
test "$(dpkg-deb -f "$development" Depends)" = "libhttpproxy1 (= 1.3.0)"
for package in "$runtime" "$tool" "$development"; do
  if dpkg-deb -f "$package" Depends | grep -q boost; then echo "$package depends on Boost"; exit 1; fi
done
# The PAC selector's packages, where it was built: the core packages gain no dependency.
pac_packages=()
if [ -x "$build_dir/httpproxy/httpproxy-pac-helper" ]; then
  pac=$(ls "$work"/deb/libhttpproxy-pac1_*.deb)
  pac_dev=$(ls "$work"/deb/libhttpproxy-pac-dev_*.deb)
  pac_packages=("$pac" "$pac_dev")
  contents "$pac" | grep -qE '^\./usr/lib/[^/]+/httpproxy/httpproxy-pac-helper$'
  contents "$pac" | grep -qE '^\./usr/lib/[^/]+/libhttpproxy-pac\.so\.1$'
  contents "$pac_dev" | grep -q '/usr/include/httpproxy/pac.h$'
  dpkg-deb --fsys-tarfile "$pac_dev" | tar -xO --wildcards '*/pkgconfig/httpproxy-pac.pc' |
    grep -qx 'prefix=/usr'
  dpkg-deb -f "$pac" Depends | grep -q 'libduktape'
  diff <(dpkg-deb -I "$pac" symbols) "$source_dir/cmake/debian/libhttpproxy-pac1.symbols"
  for package in "$runtime" "$development" "$tool"; do
    if contents "$package" | grep -q pac; then echo "$(basename "$package") holds the PAC part"; exit 1; fi
    if dpkg-deb -f "$package" Depends | grep -q duktape; then echo "$(basename "$package") depends on Duktape"; exit 1; fi
  done
fi
# A system package's pkg-config file says prefix=/usr, so that pkg-config leaves system
# directories out; each package's files stay in its own doc directory.
dpkg-deb --fsys-tarfile "$development" | tar -xO --wildcards '*/pkgconfig/httpproxy.pc' |
  grep -qx 'prefix=/usr'
for package in "$runtime" "$tool" "$development"; do
  name=$(dpkg-deb -f "$package" Package)
  if contents "$package" | grep '^\./usr/share/doc/' | grep -v "^\./usr/share/doc/$name/"; then
    echo "$name installs into another package's doc directory"; exit 1
  fi
done
# Lintian, Debian's own package checker: any error, warning, pedantic or informational tag
# fails. (It warns that it runs as root when it does, on standard error.)
# A Debug build cannot fortify (_FORTIFY_SOURCE needs the optimiser), so that one tag is left out
# for it; the fresh-machine test runs lintian on the release build's packages with no exception.
suppressed=()
if grep -qx 'CMAKE_BUILD_TYPE:STRING=Debug' "$build_dir/CMakeCache.txt"; then
  suppressed=(--suppress-tags hardening-no-fortify-functions)
fi
lintian --fail-on error,warning,info,pedantic --pedantic --info --display-info "${suppressed[@]}" \
  "$runtime" "$tool" "$development" "${pac_packages[@]}" \
  2> >(grep -v 'root privileges' >&2)
echo "lintian accepts the three packages"
# The uninstall target removes every file of the first install above, which wrote the manifest.
cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
cmake --build "$build_dir" --target uninstall >/dev/null
left=$(find "$work/prefix" -not -type d)
if [ -n "$left" ]; then echo "uninstall left: $left"; exit 1; fi
echo "all adoption paths work"
