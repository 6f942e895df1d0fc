#!/usr/bin/env bash
# Proves each opt-in reading against the tool it reads like, asking the real tool what it does for
# every case: the named ones of named_cases.tsv, thousands generated from a fixed seed, and as
# many built from the URL grammar (grammar_cases.py); compare.py holds each answer to the tool's,
# but for the differences that docs/readings.md lists. The tools of Debian 12 are those of this
# machine (scripts/install-deps --peers); those of Debian 13 are installed from Debian into a fresh
# trixie chroot, which needs root and debootstrap (or an existing chroot with them installed, named
# by HTTPPROXY_TRIXIE_ROOT). Each version's reading must answer every case as its release's tool
# does; a reading's bare name, as the newest. Nothing here sends anything off the machine but apt's
# downloads from the Debian registry: no case resolves a name or connects.
set -euo pipefail
driver=$1
unicode_driver=$2
source_dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /var/tmp/httpproxy-peers.XXXXXX)
source "$source_dir/../fresh_machine/chroot.sh"

# Debian's own Python, here and in the chroot: never another one that comes first on PATH.
python=/usr/bin/python3
for program in go $python cc curl-config; do
  command -v "$program" >/dev/null || { echo "SKIP: $program is not installed (scripts/install-deps --peers)"; exit 77; }
done

# The named and generated cases, then those built from the URL grammar: 20,000 by default, and
# as many as HTTPPROXY_PEERS_GRAMMAR says for a long run (docs/readings.md).
grammar=${HTTPPROXY_PEERS_GRAMMAR:-20000}
jobs=${HTTPPROXY_PEERS_JOBS:-4}  # each oracle's processes at once
$python "$source_dir/generate_cases.py" 20000 --names "$work/names" >"$work/cases"
$python "$source_dir/grammar_cases.py" "$grammar" >>"$work/cases"
awk -v count="$grammar" 'BEGIN { for (i = 0; i < count; i++) print "grammar" }' >>"$work/names"
echo "$(wc -l <"$work/cases") cases, $grammar of them from the grammar"
$python "$source_dir/go_unicode/cases.py" >"$work/unicode_cases"

# The three oracles, run in directory $1 by the Debian there, $2 processes of the slow ones at
# once: Go's net/http as the Go installation vendors golang.org/x/net (built in GOPATH mode from
# that copy, with no module download); libcurl, asked by a small program that never resolves a
# name; Python's own urllib, stopped where http.client would send its first byte, and its
# str.lower(), which the Python reading's table must be. Go's strings.ToLower() and
# idna.Lookup.ToASCII() are asked apart, as the Go reading applies them to a host or an entry that
# is not ASCII, for every code point and more.
oracles='set -euo pipefail
cd "$1"
mkdir -p gopath/src/oracle
cp -r "$(go env GOROOT)/src/vendor/golang.org" gopath/src/
cp main.go gopath/src/oracle/
(cd gopath/src/oracle &&
  GO111MODULE=off GOPATH="$1/gopath" GOCACHE="$1/gocache" GOFLAGS= GOPROXY=off go build -o "$1/go_oracle" .)
./go_oracle <cases >go.tool
mkdir -p gopath/src/go_unicode
cp go_unicode.go gopath/src/go_unicode/main.go
(cd gopath/src/go_unicode &&
  GO111MODULE=off GOPATH="$1/gopath" GOCACHE="$1/gocache" GOFLAGS= GOPROXY=off go build -o "$1/go_unicode" .)
./go_unicode convert <unicode_cases >unicode.tool
cc -O1 -rdynamic -o curl_oracle curl_oracle.c $(curl-config --libs) -lpthread
# libcurl and urllib take longest: $2 of each at once, each on its share of the cases, in order.
split -n "l/$2" -a 3 -d cases part.
pids=()
for part in part.[0-9][0-9][0-9]; do
  ./curl_oracle <"$part" >"$part.curl" &
  pids+=($!)
  /usr/bin/python3 python_oracle.py <"$part" >"$part.python" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done
cat part.[0-9][0-9][0-9].curl >curl.tool
cat part.[0-9][0-9][0-9].python >python.tool
/usr/bin/python3 lower_table.py --check unicode_text.cpp >&2
echo "$(go version | cut -d" " -f3), $(curl-config --version), $(/usr/bin/python3 --version)"'
prepare() {  # prepare DIR: the oracles' sources and the cases
  mkdir -p "$1"
  cp "$source_dir/go_oracle/main.go" "$source_dir/curl_oracle.c" "$source_dir/python_oracle.py" \
    "$source_dir/python/lower_table.py" "$source_dir/code_ranges.py" \
    "$source_dir/../../src/readings/unicode_text.cpp" \
    "$work/cases" "$work/unicode_cases" "$1/"
  cp "$source_dir/go_unicode/main.go" "$1/go_unicode.go"
}

compare_unicode() {  # compare_unicode DIR GO-VERSION: Go's conversions in DIR against the reading's
  local dir=$1 version=$2
  "$unicode_driver" "$version" <"$work/unicode_cases" >"$dir/unicode.library"
  paste "$work/unicode_cases" "$dir/unicode.tool" "$dir/unicode.library" |
    awk -F'\t' -v version="$version" '
      { if ($2 != $4 || $3 != $5) {
          if (shown++ < 20) printf "go-%s: %s\n  tool:    %s\t%s\n  library: %s\t%s\n", version, $1, $2, $3, $4, $5
          differ++
        } }
      END { printf "go-%s: %d of %d conversions differ\n", version, differ, NR; exit differ > 0 }' ||
    failures=1
}

failures=0
compare() {  # compare DIR TOOL NAME: the tool's answers in DIR against the reading NAME's
  local dir=$1 tool=$2 name=$3
  "$driver" "$name" <"$work/cases" >"$dir/$name.library"
  $python "$source_dir/compare.py" "$name" "$tool" "$work/names" "$work/cases" "$dir/$tool.tool" \
    "$dir/$name.library" || failures=1
}

echo "== Debian 12, this machine"
prepare "$work/bookworm"
bash -c "$oracles" oracles "$work/bookworm" "$jobs"
compare "$work/bookworm" curl curl-7.88
compare "$work/bookworm" go go-1.19
compare_unicode "$work/bookworm" 1.19
compare "$work/bookworm" python python-3.11

echo "== Debian 13, a trixie chroot"
if ! peers_trixie "$work/trixie"; then
  echo "SKIP: Debian 13's tools need root and debootstrap (scripts/install-deps --peers)"
  exit $((failures ? 1 : 77))
fi
inside=/tmp/httpproxy-peers.$$
prepare "$trixie$inside"
run_in "$trixie" "bash -c '$oracles' oracles $inside $jobs"
compare_unicode "$trixie$inside" 1.24
for reading in curl-8.14:curl go-1.24:go python-3.13:python; do
  compare "$trixie$inside" "${reading#*:}" "${reading%%:*}"
  compare "$trixie$inside" "${reading#*:}" "${reading#*:}"
done
# HTTPPROXY_PEERS_KEEP=DIR keeps the cases and every tool's answers, for a long run's record.
if [ -n "${HTTPPROXY_PEERS_KEEP:-}" ]; then
  mkdir -p "$HTTPPROXY_PEERS_KEEP/bookworm" "$HTTPPROXY_PEERS_KEEP/trixie"
  cp "$work/cases" "$work/names" "$HTTPPROXY_PEERS_KEEP/"
  cp "$work"/bookworm/*.tool "$work"/bookworm/*.library "$HTTPPROXY_PEERS_KEEP/bookworm/"
  cp "$trixie$inside"/*.tool "$trixie$inside"/*.library "$HTTPPROXY_PEERS_KEEP/trixie/"
fi
rm -rf "${trixie:?}$inside"
exit $failures
