#!/usr/bin/env bash
# Proves the README on truly fresh machines, minbase chroots built with debootstrap from the
# registry that apt uses here, with every command read from the README itself and each `sh` block
# run as one script, as a user pastes it:
#   1. the Quick start, on Debian 12 and on Debian 13;
#   2. "PAC scripts" and "Adding httpproxy to a project" on Debian 12 and on Debian 13, each in
#      another fresh chroot: the PAC block, as it stands, and the command answering from a script
#      through the installed helper; the section's apt line alone, the install into a prefix, the pkg-config lines, an add_subdirectory and
#      a FetchContent project made of the README's own CMakeLists.txt, built and installed into a
#      DESTDIR as it writes, and the Debian packages, built and installed with apt; their Depends
#      are checked and lintian reads them, and the C interface's Python and Go examples run on them;
#   3. on Debian 12, those packages installed with apt into a third fresh chroot, where a CMake
#      consumer of the curl component and pkg-config consumers are built and run, and the manual
#      pages are read.
# Nothing is cached between runs. Needs root (debootstrap, chroot and bind mounts).
set -euo pipefail
source_dir=$(cd "$1" && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "the fresh-machine test needs root"
  exit 77
fi

work=$(mktemp -d /var/tmp/httpproxy-fresh.XXXXXX)
source "$(dirname "$0")/chroot.sh"

# Runs a command of the README there, in `dir`, and shows the end of its output when it fails.
step() {
  local root=$1 dir=$2 command=$3 label=$4
  echo "== $label: $command"
  local start=$SECONDS
  run_in "$root" "cd $dir && $command" >"$work/command.log" 2>&1 || {
    tail -60 "$work/command.log"
    echo "FAILED on a fresh $label: $command"
    exit 1
  }
  # CMake 3.30 on warns at every configure that finds Boost through FindBoost.
  if grep -q "CMP0167" "$work/command.log"; then
    grep -B2 -A6 "CMP0167" "$work/command.log"
    echo "a CMake policy warning on a fresh $label: $command"
    exit 1
  fi
  tail -3 "$work/command.log"
  echo "   $((SECONDS - start)) s"
}
# The code blocks of one kind ("sh", "cmake") under a README heading, up to the next heading of
# any level, each block ending in a NUL. In shell blocks, comments are left out, as a user may
# leave them; a block is run as one script.
blocks_under() {
  local heading=$1 kind=$2
  awk -v heading="$heading" -v kind="$kind" '
    $0 == heading { inside = 1; next }
    !inside { next }
    block {
      if ($0 == "```") { block = 0; printf "%s%c", text, 0; next }
      line = $0
      if (kind == "sh") { sub(/(^|[[:space:]]+)#.*$/, "", line); if (line ~ /^[[:space:]]*$/) next }
      text = text line "\n"
      next
    }
    other { if ($0 == "```") other = 0; next }
    $0 == "```" kind { block = 1; text = ""; next }
    /^```/ { other = 1; next }
    /^#+ / { exit }' "$source_dir/README.md"
}
# The shell commands of the code blocks of a whole README section (from its heading to the next
# of the same level), one per line.
section_commands() {
  local heading=$1 level
  level=$(grep -o '^#*' <<<"$heading")
  awk -v heading="$heading" -v level="$level" '
    $0 == heading { inside = 1; next }
    inside && index($0, level " ") == 1 { exit }
    inside' "$source_dir/README.md" |
    sed -n '/^```sh$/,/^```$/p' | grep -v '^```' | sed 's/[[:space:]]*#.*$//' | grep -v '^[[:space:]]*$'
}
# Runs a block of the README as one script in `dir` of the chroot.
run_block() {  # run_block ROOT DIR LABEL BLOCK
  step "$1" "$2" "set -e
$4" "$3"
}
expect_blocks() {  # expect_blocks COUNT WHAT BLOCKS...
  local count=$1 what=$2
  shift 2
  if [ $# -ne "$count" ]; then echo "found $# $what in the README, expected $count"; exit 1; fi
}

# ---- 1. The Quick start on Debian 12 and Debian 13 ---------------------------------------------
mapfile -t quick_start < <(section_commands '## Quick start')
if [ ${#quick_start[@]} -lt 2 ]; then
  echo "found ${#quick_start[@]} Quick start commands in the README, expected at least 2"
  exit 1
fi
mapfile -d '' -t apt_line < <(blocks_under '## Adding httpproxy to a project' sh)
mapfile -d '' -t prefix_blocks < <(blocks_under '### Installed into a prefix' sh)
mapfile -d '' -t subproject_lists < <(blocks_under '### From a source tree inside your build' cmake)
mapfile -d '' -t subproject_build < <(blocks_under '### From a source tree inside your build' sh)
mapfile -d '' -t package_blocks < <(blocks_under '### As Debian packages' sh)
mapfile -d '' -t pac_blocks < <(blocks_under '## PAC scripts' sh)
expect_blocks 1 "apt lines in 'Adding httpproxy to a project'" "${apt_line[@]}"
expect_blocks 2 "sh blocks in 'Installed into a prefix'" "${prefix_blocks[@]}"
expect_blocks 2 "CMakeLists.txt in 'From a source tree'" "${subproject_lists[@]}"
expect_blocks 1 "sh blocks in 'From a source tree'" "${subproject_build[@]}"
expect_blocks 1 "sh blocks in 'As Debian packages'" "${package_blocks[@]}"
expect_blocks 1 "sh blocks in 'PAC scripts'" "${pac_blocks[@]}"
grep -q 'pkg-config' <<<"${prefix_blocks[1]}" || { echo "the second prefix block is not pkg-config's"; exit 1; }
grep -q 'add_subdirectory(third_party/httpproxy)' <<<"${subproject_lists[0]}" &&
  grep -q 'FetchContent_Declare' <<<"${subproject_lists[1]}" ||
  { echo "the source-tree CMakeLists.txt are not add_subdirectory's and FetchContent's"; exit 1; }
# FetchContent downloads the release archive; here it takes the one scripts/dist makes of this
# tree, from a file, so that nothing leaves the machine, with the hash that scripts/dist wrote.
mkdir -p "$work/dist"
dist_lines=$("$source_dir/scripts/dist" "$work/dist" 2>/dev/null)
archive=$(ls "$work"/dist/httpproxy-*.tar.gz)
(cd "$work/dist" && sha256sum --quiet -c "$(basename "$archive").sha256")
hash=$(sed -n 's/^ *URL_HASH //p' <<<"$dist_lines")
grep -qx "  URL_HASH SHA256=$(sha256sum "$archive" | cut -d' ' -f1)" <<<"$dist_lines" ||
  { echo "scripts/dist printed: $dist_lines"; exit 1; }
fetch_list=$(sed -E -e "s|^( *URL ).*|\1file:///work/$(basename "$archive")|" \
  -e "s|^( *URL_HASH )[^)]*|\1$hash|" <<<"${subproject_lists[1]}")
grep -q "file:///work/$(basename "$archive")" <<<"$fetch_list" && grep -q "URL_HASH $hash" <<<"$fetch_list" ||
  { echo "found no URL and URL_HASH lines in the FetchContent block"; exit 1; }

for suite in bookworm trixie; do
  bootstrap "$suite" "$work/$suite"
  cp -a "$work/$suite" "$work/$suite-adding"
  if [ "$suite" = bookworm ]; then cp -a "$work/$suite" "$work/consumer"; fi
  git clone --quiet "$source_dir" "$work/$suite/src"
  enter "$work/$suite"
  for command in "${quick_start[@]}"; do step "$work/$suite" /src "$command" "minbase $suite"; done
done

# ---- 2. Adding httpproxy to a project, on Debian 12 and Debian 13 ------------------------------
depends() { dpkg-deb -f "$1" Depends; }
for suite in bookworm trixie; do
  root="$work/$suite-adding"
  label="minbase $suite, adding httpproxy"
  git clone --quiet "$source_dir" "$root/src"
  enter "$root"
  # The PAC block comes before this section in the README, so it runs first, on the fresh machine
  # as it stands; the builds below then only add to its release build. Then the command answers
  # from a script through the installed helper.
  run_block "$root" /src "$label, PAC scripts" "${pac_blocks[0]}"
  mkdir -p "$root/work"
  printf '%s\n' 'function FindProxyForURL(url, host) {' \
    '  return isPlainHostName(host) ? "DIRECT" : "PROXY proxy.example:3128";' '}' \
    >"$root/work/test.pac"
  step "$root" /work "httpproxy --pac test.pac http://intranet/ https://www.example.com/x" "$label, --pac"
  run_in "$root" 'httpproxy --pac /work/test.pac https://www.example.com/x' | grep -qx $'https://www.example.com/x\tPROXY proxy.example:3128' ||
    { echo "httpproxy --pac did not answer from the script on $suite"; exit 1; }
  run_in "$root" '/usr/lib/x86_64-linux-gnu/httpproxy/httpproxy-pac-helper --check-sandbox' |
    grep -qx 'socket EPERM' || { echo "the installed helper's sandbox lets a socket through on $suite"; exit 1; }
  run_block "$root" /src "$label" "${apt_line[0]}"
  run_block "$root" /src "$label" "${prefix_blocks[0]}"
  run_in "$root" 'test -x "$HOME/.local/bin/httpproxy" && test -x "$HOME/.local/bin/httpproxy-fetch" && ls $HOME/.local/lib/*/libhttpproxy.so.1'
  mkdir -p "$root/work/pkgconfig"
  cp "$source_dir/tests/install/consumer.cpp" "$root/work/pkgconfig/app.cpp"
  cp "$source_dir/tests/install/consumer_curl.cpp" "$root/work/pkgconfig/fetch.cpp"
  run_block "$root" /work/pkgconfig "$label, pkg-config" "${prefix_blocks[1]}
./app && ./fetch"
  # The two projects of "From a source tree", each with the README's CMakeLists.txt and a program.
  cp "$archive" "$root/work/"
  for project in subdirectory fetchcontent; do
    mkdir -p "$root/work/$project"
    cp "$source_dir/tests/install/consumer.cpp" "$root/work/$project/app.cpp"
  done
  printf '%s' "${subproject_lists[0]}" >"$root/work/subdirectory/CMakeLists.txt"
  printf '%s\n' "$fetch_list" >"$root/work/fetchcontent/CMakeLists.txt"
  mkdir -p "$root/work/subdirectory/third_party"
  git clone --quiet "$source_dir" "$root/work/subdirectory/third_party/httpproxy"
  for project in subdirectory fetchcontent; do
    run_block "$root" "/work/$project" "$label, $project" "${subproject_build[0]}"
    # What the parent's install took: its program and the shared library, nothing of ours more.
    installed=$(cd "$root/work/$project/staged" && find . -not -type d | sort | tr '\n' ' ')
    case "$installed" in
      "./usr/local/bin/app ./usr/local/lib/"*"libhttpproxy.so.1 ./usr/local/lib/"*"libhttpproxy.so.1.3.0 ") ;;
      *) echo "the $project project installed: $installed"; exit 1 ;;
    esac
    if grep '^HTTPPROXY_' "$root/work/$project/build/CMakeCache.txt"; then
      echo "the $project project's cache holds the entries above"; exit 1
    fi
  done
  run_block "$root" /src "$label, Debian packages" "${package_blocks[0]}"
  run_in "$root" 'httpproxy --version && httpproxy-fetch --help >/dev/null'
  # The C interface's Python and Go examples on the installed packages, with this release's
  # python3 and Go, answering as the command does.
  step "$root" /work "apt-get install -y -q --no-install-recommends python3 golang-go" "$label, C"
  run_in "$root" 'cd /src/examples/go && GOFLAGS=-mod=mod GOPROXY=off go build -o /work/go-example . &&
    export http_proxy=http://proxy.example:3128 no_proxy=.intra.example QX_PROXY_HOST=o.example QX_PROXY_PORT=1 &&
    set -- http://www.example.com/ http://build.intra.example/ https://a:pw@x.example/ &&
    httpproxy "$@" >/work/command.out && python3 /src/examples/python/httpproxy.py "$@" | diff /work/command.out - &&
    /work/go-example "$@" | diff /work/command.out - && echo "   Python and Go answer as the command"' ||
    { echo "the C interface's Python or Go example answers otherwise on $suite"; exit 1; }

  deb_dir="$root/src/build/release"
  for deb in "$deb_dir"/*.deb; do echo "   $(basename "$deb"): Depends: $(depends "$deb")"; done
  runtime=$(ls "$deb_dir"/libhttpproxy1_*.deb)
  tool=$(ls "$deb_dir"/httpproxy_*.deb)
  development=$(ls "$deb_dir"/libhttpproxy-dev_*.deb)
  version=$(dpkg-deb -f "$runtime" Version)
  for package in "$runtime" "$tool"; do
    for needed in libc6 libstdc++6; do
      depends "$package" | grep -q "\b$needed\b" || { echo "$(basename "$package") does not depend on $needed"; exit 1; }
    done
  done
  depends "$tool" | grep -q '\blibcurl4' || { echo "httpproxy does not depend on libcurl4 (for httpproxy-fetch)"; exit 1; }
  [ "$(depends "$development")" = "libhttpproxy1 (= $version)" ] ||
    { echo "libhttpproxy-dev depends on '$(depends "$development")'"; exit 1; }
  for needed in libhttpproxy1 libhttpproxy-pac1; do
    depends "$tool" | grep -q "\b$needed (>= $version)" ||
      { echo "httpproxy does not depend on $needed: $(depends "$tool")"; exit 1; }
  done
  # The packages of a release build, with no tag excepted.
  lintian --fail-on error,warning,info,pedantic --pedantic --info --display-info \
    "$deb_dir"/*.deb 2> >(grep -v 'root privileges' >&2)
  for package in "$runtime" "$tool" "$development"; do
    if depends "$package" | grep -q duktape; then echo "$(basename "$package") depends on Duktape"; exit 1; fi
  done
  echo "   lintian accepts the packages built on $suite"
  if [ "$suite" = bookworm ]; then cp "$deb_dir"/*.deb "$work/"; fi
done

# ---- 3. The packages in another fresh Debian 12, and programs built against them --------------
mkdir -p "$work/consumer/work/build/release"
cp "$work"/*.deb "$work/consumer/work/build/release/"
cp "$source_dir/tests/install/consumer.cpp" "$work/consumer/work/app.cpp"
cp "$source_dir/tests/install/consumer_curl.cpp" "$work/consumer/work/fetch.cpp"
mkdir "$work/consumer/work/cmake"
cp "$source_dir/tests/install/consumer.cpp" "$source_dir/tests/install/consumer_curl.cpp" \
  "$work/consumer/work/cmake/"
cat >"$work/consumer/work/cmake/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(consumer LANGUAGES CXX)
find_package(httpproxy 1.2 CONFIG REQUIRED COMPONENTS curl)
add_executable(consumer consumer.cpp)
target_link_libraries(consumer PRIVATE httpproxy::httpproxy)
add_executable(consumer_curl consumer_curl.cpp)
target_link_libraries(consumer_curl PRIVATE httpproxy::curl)
CMAKE
enter "$work/consumer"
label="minbase bookworm with the packages"
step "$work/consumer" /work "apt-get update -q" "$label"
while IFS= read -r command; do
  case "$command" in apt-get*) step "$work/consumer" /work "$command" "$label" ;; esac
done <<<"${package_blocks[0]}"
run_in "$work/consumer" "httpproxy --version"
step "$work/consumer" /work \
  "apt-get install -y -q --no-install-recommends man-db g++ cmake ninja-build pkg-config" "$label"
# Without libcurl's headers, the curl component says what it lacks.
if run_in "$work/consumer" "cd /work/cmake && cmake -S . -B build -G Ninja" >"$work/component.log" 2>&1; then
  echo "COMPONENTS curl was found without libcurl's development files"; exit 1
fi
grep -q "the component curl (httpproxy::curl) needs libcurl's development files" "$work/component.log" ||
  { cat "$work/component.log"; echo "the missing curl component is not explained"; exit 1; }
grep -q "install libcurl4-openssl-dev" "$work/component.log" ||
  { cat "$work/component.log"; echo "the message does not name the package"; exit 1; }
echo "   without libcurl's headers: $(grep -o "the component curl[^.]*" "$work/component.log" | head -1)"
run_in "$work/consumer" "rm -rf /work/cmake/build"
step "$work/consumer" /work "apt-get install -y -q --no-install-recommends libcurl4-openssl-dev" "$label"
for page in httpproxy httpproxy-fetch; do
  run_in "$work/consumer" "man -P cat $page | grep -q 'EXIT STATUS' && echo 'man $page works'"
done
step "$work/consumer" /work/cmake \
  "cmake -S . -B build -G Ninja >/dev/null && cmake --build build >/dev/null && build/consumer && build/consumer_curl" \
  "minbase bookworm, a CMake consumer of httpproxy::curl"
# The pkg-config lines against the system's packages, where PKG_CONFIG_PATH is not needed.
while IFS= read -r command; do
  case "$command" in
    c++*) step "$work/consumer" /work "$command" "minbase bookworm, a pkg-config consumer" ;;
  esac
done <<<"${prefix_blocks[1]}"
run_in "$work/consumer" "cd /work && ./app && ./fetch"
echo "the README's Quick start works on fresh Debian 12 and 13, and so does 'Adding httpproxy to a"
echo "project', with packages that install and build programs on another fresh Debian 12"
