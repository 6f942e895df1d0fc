#!/usr/bin/env bash
# The desktop readings against what the desktops' own resolvers answered to the named cases
# (golden/, written by desktop_peers.sh --golden on Debian 12 and 13), with this machine's files
# and tools: no resolver, chroot or network needed.
set -euo pipefail
command=$1
source_dir=$(cd "$(dirname "$0")" && pwd)
[ -x /usr/bin/python3 ] || { echo "SKIP: /usr/bin/python3 is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! env -i HOME="$work" XDG_CONFIG_HOME="$work/none" "$command" --desktop gnome-2.74 \
  http://example.com/ >/dev/null 2>&1; then
  echo "SKIP: $command has no --desktop"
  exit 77
fi
/usr/bin/python3 "$source_dir/desktop_cases.py" replay "$work/cases" "$command" \
  gnome-2.74 gnome-2.80 kde-5.103 kde-5.116
