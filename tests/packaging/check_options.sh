#!/usr/bin/env bash
# Configures and generates the build in every combination of the options that add or remove
# targets (whose references to each other's targets only generating can check), and each other
# documented option in each of its values, so that no documented combination fails before the
# build starts. The compiler is detected once; each configuration reuses what CMake found.
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$source_dir" -B "$work/first" -G Ninja >"$work/first.log" 2>&1 ||
  { cat "$work/first.log"; exit 1; }
detected=$(find "$work/first/CMakeFiles" -maxdepth 1 -type d -name '[0-9]*')

configurations=()
for tests in ON OFF; do for tools in ON OFF; do for examples in ON OFF; do for install in ON OFF; do
  for shared in ON OFF; do for curl in ON OFF; do for pac in ON OFF; do
    configurations+=("-DHTTPPROXY_BUILD_TESTS=$tests -DHTTPPROXY_BUILD_TOOLS=$tools \
-DHTTPPROXY_BUILD_EXAMPLES=$examples -DHTTPPROXY_INSTALL=$install -DBUILD_SHARED_LIBS=$shared \
-DHTTPPROXY_WITH_CURL=$curl -DHTTPPROXY_WITH_PAC=$pac")
  done; done; done
done; done; done; done
others=(HTTPPROXY_BUILD_TESTS=AUTO HTTPPROXY_WITH_CURL=AUTO HTTPPROXY_WITH_PAC=AUTO
  HTTPPROXY_HARDENING=OFF HTTPPROXY_WARNINGS_AS_ERRORS=ON HTTPPROXY_BUILD_FUZZERS=ON
  CMAKE_BUILD_TYPE=Debug)
# The benchmarks require Google Benchmark (scripts/install-deps --bench), which the tests do not.
if [ -e /usr/include/benchmark/benchmark.h ]; then
  others+=(HTTPPROXY_BUILD_BENCHMARKS=ON)
else
  echo "Google Benchmark is not installed: HTTPPROXY_BUILD_BENCHMARKS=ON is left out"
fi
for option in "${others[@]}"; do configurations+=("-D$option"); done

export source_dir work detected
configure() {  # configure NUMBER OPTIONS
  local dir="$work/$1"
  mkdir -p "$dir/CMakeFiles"
  cp -r "$detected" "$dir/CMakeFiles/"
  # shellcheck disable=SC2086
  if ! cmake -S "$source_dir" -B "$dir" -G Ninja $2 >"$dir.log" 2>&1; then
    tail -20 "$dir.log"
    echo "FAILED to configure with $2"
    return 1
  fi
  rm -rf "$dir"
}
export -f configure
status=0
for i in "${!configurations[@]}"; do printf '%s\t%s\0' "$i" "${configurations[i]}"; done |
  xargs -0 -P 4 -I{} bash -c 'IFS=$'"'"'\t'"'"' read -r number options <<<"$1"; configure "$number" "$options"' _ {} ||
  status=1
echo "${#configurations[@]} configurations"
exit $status
