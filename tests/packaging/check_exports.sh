#!/usr/bin/env bash
# Fails when a shared library's dynamic symbols differ from its package's symbols file, the one
# list of the public API: each symbol in the version node that its line names, and that node's
# version as the one that added it. A new call is declared in its header and named in the
# library's map (src/*.map) and in that file; nothing here names a call.
#   check_exports.sh LIBRARY SYMBOLS-FILE MAP
set -euo pipefail
library=$1
symbols_file=$2
map=$3
status=0

# The symbols file: its first line names the SONAME, each symbol line is " name@NODE version".
soname=$(awk 'NR == 1 { print $1 }' "$symbols_file")
listed=$(awk '/^ / && $1 !~ /^[A-Z0-9_.]+@[A-Z0-9_.]+$/ { print $1 }' "$symbols_file" | sort)
# What the library exports, "name@NODE"; the version nodes themselves (type A) are left out.
exported=$(nm -D --defined-only "$library" | awk '$2 != "A" { print $3 }' | sed 's/@@*/@/' | sort)

missing=$(comm -23 <(echo "$listed") <(echo "$exported"))
unlisted=$(comm -13 <(echo "$listed") <(echo "$exported"))
show() { while IFS= read -r line; do echo "  $line  ($(c++filt "${line%@*}"))"; done <<<"$1"; }
if [ -n "$unlisted" ]; then
  echo "Exported by $(basename "$library") but not in $(basename "$symbols_file"), or in another node:"
  show "$unlisted"
  status=1
fi
if [ -n "$missing" ]; then
  echo "In $(basename "$symbols_file") but not exported by $(basename "$library") in that node:"
  show "$missing"
  status=1
fi

# Each symbol's version is its node's, so that a program using a call refuses to start with a
# library older than the call; each node of the map is listed with its version, and no other.
wrong=$(awk '/^ / { node = $1; sub(/^[^@]*@/, "", node); version = node; sub(/^[A-Z_]*_/, "", version)
                    if ($2 != version) print "  " $0 }' "$symbols_file")
if [ -n "$wrong" ]; then
  echo "Listed with a version other than their node's:"
  echo "$wrong"
  status=1
fi
map_nodes=$(sed 's|/\*.*\*/||' "$map" | grep -oE '^[A-Z][A-Z0-9_.]* *\{' | tr -d ' {' | sort)
listed_nodes=$(awk '/^ / && $1 ~ /^[A-Z0-9_.]+@[A-Z0-9_.]+$/ { sub(/@.*/, "", $1); print $1 }' \
  "$symbols_file" | sort)
if [ "$map_nodes" != "$listed_nodes" ]; then
  echo "The version nodes of $(basename "$map") and $(basename "$symbols_file") differ:"
  diff <(echo "$map_nodes") <(echo "$listed_nodes") || true
  status=1
fi

actual=$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
if [ "$actual" != "$soname" ]; then
  echo "SONAME is '$actual', expected $soname"
  status=1
fi
[ "$status" -eq 0 ] && echo "$(basename "$library"): $(wc -l <<<"$exported") symbols, as $(basename "$symbols_file") lists them"
exit $status
