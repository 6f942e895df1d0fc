#!/usr/bin/env bash
# Fails when an include of the library's code points up a layer, or across to another folder of
# the same layer, by the table of docs/architecture.md. Public headers may be included from their
# own layer, whose folders implement them.
#   check_layers.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
cd "$source_dir"

declare -A layer
while IFS='|' read -r _ rank path _; do
  rank=$(tr -d ' ' <<<"$rank")
  path=$(tr -d ' `' <<<"$path")
  [[ "$rank" =~ ^[0-9]+$ ]] || continue
  path=${path%/}
  path=${path#src/}
  path=${path#include/}
  layer[$path]=$rank
done <docs/architecture.md
[ ${#layer[@]} -gt 5 ] || { echo "found no layer table in docs/architecture.md"; exit 1; }

# The place of a file: its own name where the table names it (a public header), else its folder.
place_of() {
  local file=${1#src/}
  file=${file#include/}
  if [ -n "${layer[$file]:-}" ]; then echo "$file"; else echo "${file%/*}"; fi
}
# The layer of a place; a folder inside a layer's folder (a reading of its own) is of that layer.
rank_of() {
  if [ -n "${layer[$1]:-}" ]; then echo "${layer[$1]}"; return; fi
  local top=${1%%/*}
  echo "${layer[$top]:-}"
}

status=0
count=0
while IFS= read -r -d '' file; do
  from=$(place_of "$file")
  from_rank=$(rank_of "$from")
  if [ -z "$from_rank" ]; then echo "$file: in no layer of docs/architecture.md"; status=1; continue; fi
  while IFS= read -r included; do
    to=$(place_of "$included")
    to_rank=$(rank_of "$to")
    [ -n "$to_rank" ] || { echo "$file includes \"$included\", which is in no layer"; status=1; continue; }
    # Its own folder, and what the folder around it shares with all its folders.
    [ "$to" = "$from" ] && continue
    [[ "$from" == "$to"/* ]] && continue
    count=$((count + 1))
    # A public header may be included from its own layer, by the folder that implements it; a
    # folder of the library only from above.
    limit=$from_rank
    [[ "$to" == httpproxy/* ]] && limit=$((limit + 1))
    if [ "$to_rank" -ge "$limit" ]; then
      echo "$file (layer $from_rank, $from) includes \"$included\" (layer $to_rank, $to)"
      status=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(find src include -name '*.h' -print0 -o -name '*.cpp' -print0)
[ $count -gt 20 ] || { echo "read only $count includes between folders"; exit 1; }
exit $status
