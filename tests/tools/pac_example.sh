#!/usr/bin/env bash
# examples/corp.pac answers as docs/pac.md shows it: the page's console block, run as it is written
# from examples/, gives the page's lines (but the time it took); and its direct cases go direct.
set -euo pipefail
command=$(realpath "$1")
source_dir=$2
block=$(awk '/^```console$/ { inside = 1; next } inside && /^```$/ { exit } inside' "$source_dir/docs/pac.md")
line=$(head -1 <<<"$block")
case "$line" in
  '$ httpproxy --pac corp.pac '*) ;;
  *) echo "docs/pac.md's first console block does not run corp.pac: $line"; exit 1 ;;
esac
read -r -a arguments <<<"${line#\$ httpproxy }"
expected=$(tail -n +2 <<<"$block" | grep -v '^  took ')
actual=$(cd "$source_dir/examples" && env -i "$command" --no-env "${arguments[@]}" | grep -v '^  took ')
if [ "$actual" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$actual") || true
  echo "examples/corp.pac does not answer as docs/pac.md shows"
  exit 1
fi
direct=$(cd "$source_dir/examples" &&
  env -i "$command" --no-env --pac corp.pac --pac-no-dns http://wiki/ http://10.1.2.3/ \
    https://build.intra.corp.example/ | cut -f2 | sort -u)
[ "$direct" = DIRECT ] || { echo "corp.pac's direct cases answered: $direct"; exit 1; }
echo "examples/corp.pac answers as docs/pac.md shows"
