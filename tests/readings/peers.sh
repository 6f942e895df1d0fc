#!/usr/bin/env bash
# Proves each opt-in reading against the tool it reads like, asking the real tool (installed from
# Debian by scripts/install-deps --peers) what it does for every case: the well-known ones and
# thousands generated from a fixed seed. The library's answer must be the tool's on every case.
# Nothing here sends anything off the machine: no case resolves a name or connects.
set -euo pipefail
driver=$1
source_dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for program in go python3 cc curl-config; do
  command -v "$program" >/dev/null || { echo "SKIP: $program is not installed (scripts/install-deps --peers)"; exit 77; }
done
gocode=/usr/share/gocode
[ -d "$gocode/src/golang.org/x/net/http/httpproxy" ] ||
  { echo "SKIP: golang-golang-x-net-dev is not installed (scripts/install-deps --peers)"; exit 77; }

python3 "$source_dir/generate_cases.py" 20000 >"$work/cases"
echo "$(wc -l <"$work/cases") cases"

# Go: Debian's Go and its golang.org/x/net, built in GOPATH mode with no module download.
mkdir -p "$work/gopath/src/oracle"
cp "$source_dir/go_oracle/main.go" "$work/gopath/src/oracle/"
(cd "$work/gopath/src/oracle" &&
  GO111MODULE=off GOPATH="$work/gopath:$gocode" GOCACHE="$work/gocache" GOFLAGS= GOPROXY=off \
    go build -o "$work/go_oracle" .)
"$work/go_oracle" <"$work/cases" >"$work/go.tool"
"$driver" go <"$work/cases" >"$work/go.library"

# curl: libcurl itself, asked by a small program that never resolves a name or leaves the machine.
cc -O1 -rdynamic -o "$work/curl_oracle" "$source_dir/curl_oracle.c" $(curl-config --libs) -lpthread
"$work/curl_oracle" <"$work/cases" >"$work/curl.tool"
"$driver" curl <"$work/cases" >"$work/curl.library"

# Python: its own urllib, with the connection step replaced by a recorder.
python3 "$source_dir/python_oracle.py" <"$work/cases" >"$work/python.tool"
"$driver" python <"$work/cases" >"$work/python.library"

failures=0
for reading in curl go python; do
paste "$work/cases" "$work/$reading.tool" "$work/$reading.library" | awk -F'\t' -v reading="$reading" '
  { tool = $(NF - 1); library = $NF
    if (tool != library) {
      if (shown++ < 20) {
        environment = ""
        for (i = 2; i < NF - 1; i++) environment = environment " " $i
        printf "%s: %s with%s\n  tool:    %s\n  library: %s\n", reading, $1, environment, tool, library
      }
      differ++
    } }
  END { printf "%s: %d of %d cases differ\n", reading, differ, NR; exit differ > 0 }' || failures=1
done
exit $failures
