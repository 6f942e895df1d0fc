#!/usr/bin/env bash
# The README's table of readings holds: each row's reading, asked by the command with the
# table's no_proxy (and http_proxy=http://proxy.example:3128) for each column's URL, answers what
# the row says.
set -euo pipefail
command=$1
source_dir=$2
table=$(grep '^| `no_proxy=' -A 6 "$source_dir/README.md" | grep '^|')
header=$(head -1 <<<"$table")
no_proxy=$(sed -E 's/^\| `no_proxy=([^`]*)`.*/\1/' <<<"$header")
mapfile -t urls < <(grep -o '| `[a-z]*://[^`]*`' <<<"$header" | sed -E 's/^\| `(.*)`$/\1/')
[ ${#urls[@]} -ge 2 ] || { echo "the README's readings table has no URLs: $header"; exit 1; }
rows=0
status=0
while IFS= read -r row; do
  reading=$(sed -E 's/^\| `?([a-z]+)`? \|.*/\1/' <<<"$row")
  expected=$(sed -E 's/^\| [^|]* \| //; s/ \|$//; s/`//g; s/ \| /\n/g' <<<"$row")
  actual=$(env -i http_proxy=http://proxy.example:3128 no_proxy="$no_proxy" \
    "$command" --no-override --reading "$reading" "${urls[@]}" | cut -f2)
  if [ "$actual" != "$expected" ]; then
    echo "reading $reading: the README says"; echo "$expected"; echo "the command answers"; echo "$actual"
    status=1
  fi
  rows=$((rows + 1))
done < <(tail -n +3 <<<"$table")
[ "$rows" -eq 4 ] || { echo "the README's readings table has $rows readings, not 4"; exit 1; }
[ "$(sort -u <<<"$(tail -n +3 <<<"$table" | sed -E 's/^\| [^|]* \| //')" | wc -l)" -eq 4 ] ||
  { echo "the README's four readings do not all answer differently"; exit 1; }
exit $status
