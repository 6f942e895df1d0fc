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

for program in go python3; do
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

failures=0
paste "$work/cases" "$work/go.tool" "$work/go.library" | awk -F'\t' '
  { tool = $(NF - 1); library = $NF
    if (tool != library) {
      if (shown++ < 20) {
        environment = ""
        for (i = 2; i < NF - 1; i++) environment = environment " " $i
        printf "go: %s with%s\n  Go:      %s\n  library: %s\n", $1, environment, tool, library
      }
      differ++
    } }
  END { printf "go: %d of %d cases differ\n", differ, NR; exit differ > 0 }' || failures=1
exit $failures
