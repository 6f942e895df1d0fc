#!/usr/bin/env bash
# Proves the README on truly fresh machines, minbase chroots built with debootstrap from the
# registry that apt uses here, with every command read from the README itself:
#   1. the two Quick start commands, on Debian 12 and on Debian 13;
#   2. "Adding httpproxy to a project" on Debian 12: only the packages it names, its install into
#      a prefix, and its Debian packages, whose Depends are checked;
#   3. those packages installed with apt, as it writes, into another fresh Debian 12, where a CMake
#      consumer of the curl component and pkg-config consumers of the library and of the adapter
#      are built and run; and the manual page.
# Nothing is cached between runs. Needs root (debootstrap, chroot and bind mounts).
set -euo pipefail
source_dir=$(cd "$1" && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "the fresh-machine test needs root"
  exit 77
fi

work=$(mktemp -d /var/tmp/httpproxy-fresh.XXXXXX)
mounted=()
cleanup() {
  local status=$?
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  rm -rf --one-file-system "$work"
  exit $status
}
trap cleanup EXIT

# The Debian registry apt uses on this machine: the first URI of a bookworm source.
mirror=
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
fi
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
  mirror=$(awk '$1 == "deb" && $3 ~ /^bookworm/ {print $2; exit}' /etc/apt/sources.list)
fi
mirror=${mirror:-http://deb.debian.org/debian}

# A chroot ready to run commands in: name resolution, and /proc and /dev from the host.
enter() {
  local root=$1
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  # apt-get asks before it installs; the user of the README answers yes.
  echo 'APT::Get::Assume-Yes "true";' >"$root/etc/apt/apt.conf.d/90answer-yes"
  for fs in proc dev dev/pts sys; do
    mount --bind "/$fs" "$root/$fs"
    mounted+=("$root/$fs")
  done
}
run_in() {
  local root=$1
  shift
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb DEBIAN_FRONTEND=noninteractive \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash -c "$*"
}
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
bootstrap() {  # bootstrap SUITE DIR
  echo "== debootstrap --variant=minbase $1 from $mirror"
  local start=$SECONDS
  debootstrap --variant=minbase "$1" "$2" "$mirror" >"$work/debootstrap.log" 2>&1 || {
    tail -20 "$work/debootstrap.log"
    exit 1
  }
  echo "   $((SECONDS - start)) s"
}
# The shell commands of the code blocks of one README section (from its heading to the next of
# the same level), without their comments, exactly as a user copies them.
section_commands() {
  local heading=$1 level
  level=$(grep -o '^#*' <<<"$heading")
  awk -v heading="$heading" -v level="$level" '
    $0 == heading { inside = 1; next }
    inside && index($0, level " ") == 1 { exit }
    inside' "$source_dir/README.md" |
    sed -n '/^```sh$/,/^```$/p' | grep -v '^```' | sed 's/[[:space:]]*#.*$//' | grep -v '^[[:space:]]*$'
}

# ---- 1. The Quick start on Debian 12 and Debian 13 ---------------------------------------------
mapfile -t quick_start < <(section_commands '## Quick start')
if [ ${#quick_start[@]} -lt 2 ]; then
  echo "found ${#quick_start[@]} Quick start commands in the README, expected at least 2"
  exit 1
fi
bootstrap bookworm "$work/bookworm"
cp -a "$work/bookworm" "$work/adding"
cp -a "$work/bookworm" "$work/consumer"
for suite in bookworm trixie; do
  [ -d "$work/$suite" ] || bootstrap "$suite" "$work/$suite"
  git clone --quiet "$source_dir" "$work/$suite/src"
  enter "$work/$suite"
  for command in "${quick_start[@]}"; do step "$work/$suite" /src "$command" "minbase $suite"; done
done

# ---- 2. Adding httpproxy to a project, on Debian 12 -------------------------------------------
mapfile -t adding < <(section_commands '## Adding httpproxy to a project')
mapfile -t packages < <(section_commands '### As Debian packages')
if [ ${#adding[@]} -lt 4 ] || [ ${#packages[@]} -lt 2 ]; then
  echo "found ${#adding[@]} commands in 'Adding httpproxy to a project', ${#packages[@]} for packages"
  exit 1
fi
git clone --quiet "$source_dir" "$work/adding/src"
enter "$work/adding"
# The commands of the section in order: the packages to install, the install into a prefix, and
# the packages; the pkg-config lines build a consumer and run in step 3.
for command in "${adding[@]}"; do
  case "$command" in c++*) continue ;; esac
  step "$work/adding" /src "$command" "minbase bookworm, adding httpproxy"
done
run_in "$work/adding" 'test -x "$HOME/.local/bin/httpproxy" && ls $HOME/.local/lib/*/libhttpproxy.so.1'
depends() { dpkg-deb -f "$1" Depends; }
for deb in "$work"/adding/src/build/release/*.deb; do echo "   $(basename "$deb"): Depends: $(depends "$deb")"; done
runtime=$(ls "$work"/adding/src/build/release/libhttpproxy1_*.deb)
tool=$(ls "$work"/adding/src/build/release/httpproxy_*.deb)
development=$(ls "$work"/adding/src/build/release/libhttpproxy-dev_*.deb)
version=$(dpkg-deb -f "$runtime" Version)
for package in "$runtime" "$tool"; do
  for needed in libc6 libstdc++6; do
    depends "$package" | grep -q "\b$needed\b" || { echo "$(basename "$package") does not depend on $needed"; exit 1; }
  done
done
[ "$(depends "$development")" = "libhttpproxy1 (= $version)" ] ||
  { echo "libhttpproxy-dev depends on '$(depends "$development")'"; exit 1; }
if depends "$tool" | grep -q libhttpproxy; then echo "httpproxy depends on the library package"; exit 1; fi

# ---- 3. The packages in another fresh Debian 12, and programs built against them --------------
mkdir -p "$work/consumer/work/build/release"
cp "$work"/adding/src/build/release/*.deb "$work/consumer/work/build/release/"
cp "$source_dir/tests/install/consumer.cpp" "$work/consumer/work/app.cpp"
cp "$source_dir/tests/install/consumer_curl.cpp" "$work/consumer/work/fetch.cpp"
mkdir "$work/consumer/work/cmake"
cp "$source_dir/tests/install/consumer.cpp" "$source_dir/tests/install/consumer_curl.cpp" \
  "$work/consumer/work/cmake/"
cat >"$work/consumer/work/cmake/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(consumer LANGUAGES CXX)
find_package(httpproxy 1.1 CONFIG REQUIRED COMPONENTS curl)
add_executable(consumer consumer.cpp)
target_link_libraries(consumer PRIVATE httpproxy::httpproxy)
add_executable(consumer_curl consumer_curl.cpp)
target_link_libraries(consumer_curl PRIVATE httpproxy::curl)
CMAKE
enter "$work/consumer"
step "$work/consumer" /work "apt-get update -q" "minbase bookworm with the packages"
for command in "${packages[@]}"; do
  case "$command" in apt-get*) step "$work/consumer" /work "$command" "minbase bookworm with the packages" ;; esac
done
run_in "$work/consumer" "httpproxy --version"
step "$work/consumer" /work \
  "apt-get install -y -q --no-install-recommends man-db g++ cmake ninja-build pkg-config" \
  "minbase bookworm with the packages"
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
step "$work/consumer" /work "apt-get install -y -q --no-install-recommends libcurl4-openssl-dev" \
  "minbase bookworm with the packages"
run_in "$work/consumer" "man -P cat httpproxy | grep -q 'EXIT STATUS' && echo 'man httpproxy works'"
step "$work/consumer" /work/cmake \
  "cmake -S . -B build -G Ninja >/dev/null && cmake --build build >/dev/null && build/consumer && build/consumer_curl" \
  "minbase bookworm, a CMake consumer of httpproxy::curl"
for command in "${adding[@]}"; do
  case "$command" in
    c++*) step "$work/consumer" /work "$command && ./a.out" "minbase bookworm, a pkg-config consumer" ;;
  esac
done
echo "the README's Quick start works on fresh Debian 12 and 13, and 'Adding httpproxy to a project'"
echo "on a fresh Debian 12, with packages that install and build programs on another"
