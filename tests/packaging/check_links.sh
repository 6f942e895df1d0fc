#!/usr/bin/env bash
# Fails when a relative link of the README or docs/ names a file that does not exist, or a
# heading that the file does not have (by GitHub's anchors: lower case, punctuation dropped,
# blanks as '-').
#   check_links.sh SOURCE_DIR
set -euo pipefail
cd "$1"

anchors() {  # anchors FILE: one anchor per heading, outside code blocks
  awk '/^```/ { block = !block } !block && /^#+ / { sub(/^#+ /, ""); print }' "$1" |
    tr 'A-Z' 'a-z' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

status=0
checked=0
for page in README.md CHANGELOG.md docs/*.md bench/README.md; do
  [ -f "$page" ] || continue
  dir=$(dirname "$page")
  while IFS= read -r link; do
    target=${link%%#*}
    anchor=
    [[ "$link" == *"#"* ]] && anchor=${link#*#}
    file=$page
    if [ -n "$target" ]; then file="$dir/$target"; fi
    checked=$((checked + 1))
    if [ ! -e "$file" ]; then echo "$page: link to $link: no such file"; status=1; continue; fi
    if [ -n "$anchor" ] && ! anchors "$file" | grep -qx -- "$anchor"; then
      echo "$page: link to $link: no such heading"; status=1
    fi
  done < <(awk '/^```/ { block = !block; next } !block' "$page" | grep -o '](\([^)]*\))' |
    sed 's/^](//; s/)$//' | grep -v '^[a-z]*://' || true)
done
[ $checked -gt 20 ] || { echo "checked only $checked links"; exit 1; }
exit $status
