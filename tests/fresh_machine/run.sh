#!/usr/bin/env bash
# Proves the README's Quick start on a truly fresh machine: builds a minbase Debian 12 chroot with
# debootstrap, from the registry that apt uses here, clones the repository into it and runs the
# two Quick start commands, read from the README itself. Then it installs the three Debian
# packages built there into a second, untouched minbase chroot and uses them: httpproxy
# --version, man httpproxy and a pkg-config build of the consumer. Nothing is cached between runs.
# Needs root (debootstrap, chroot and bind mounts).
set -euo pipefail
source_dir=$(cd "$1" && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "the fresh-machine test needs root"
  exit 77
fi

work=$(mktemp -d /var/tmp/httpproxy-fresh.XXXXXX)
mounted=()
cleanup() {
  local status=$?
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  rm -rf --one-file-system "$work"
  exit $status
}
trap cleanup EXIT

# The Debian registry apt uses on this machine: the first URI of a bookworm source.
mirror=
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
fi
if [ -z "$mirror" ] && [ -f /etc/apt/sources.list ]; then
  mirror=$(awk '$1 == "deb" && $3 ~ /^bookworm/ {print $2; exit}' /etc/apt/sources.list)
fi
mirror=${mirror:-http://deb.debian.org/debian}

# A chroot ready to run commands in: name resolution, and /proc and /dev from the host.
enter() {
  local root=$1
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  for fs in proc dev dev/pts sys; do
    mount --bind "/$fs" "$root/$fs"
    mounted+=("$root/$fs")
  done
}
run_in() {
  local root=$1
  shift
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash -c "$*"
}

echo "== debootstrap --variant=minbase bookworm from $mirror"
start=$SECONDS
debootstrap --variant=minbase bookworm "$work/machine" "$mirror" >"$work/debootstrap.log" 2>&1 || {
  tail -20 "$work/debootstrap.log"
  exit 1
}
cp -a "$work/machine" "$work/pristine"
echo "   $((SECONDS - start)) s"

git clone --quiet "$source_dir" "$work/machine/src"
enter "$work/machine"

# The commands of the README's Quick start, without their comments, exactly as a user copies them.
mapfile -t commands < <(sed -n '/^## Quick start/,/^## [^Q]/p' "$work/machine/src/README.md" |
  sed -n '/^```sh$/,/^```$/p' | grep -v '^```' | sed 's/[[:space:]]*#.*$//' | grep -v '^[[:space:]]*$')
if [ ${#commands[@]} -lt 2 ]; then
  echo "found ${#commands[@]} Quick start commands in the README, expected at least 2"
  exit 1
fi
for command in "${commands[@]}"; do
  echo "== on the fresh machine: $command"
  start=$SECONDS
  run_in "$work/machine" "cd /src && $command" >"$work/command.log" 2>&1 || {
    tail -60 "$work/command.log"
    echo "FAILED on a fresh minbase Debian 12: $command"
    exit 1
  }
  tail -3 "$work/command.log"
  echo "   $((SECONDS - start)) s"
done

echo "== Debian packages, built as the README shows"
run_in "$work/machine" \
  "cd /src && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null && (cd build/release && cpack -G DEB >/dev/null)"
mkdir "$work/pristine/packages"
cp "$work"/machine/src/build/release/*.deb "$work/pristine/packages/"
cp "$source_dir/tests/install/consumer.cpp" "$work/pristine/packages/"
enter "$work/pristine"
run_in "$work/pristine" "dpkg -i /packages/*.deb >/dev/null && httpproxy --version"
run_in "$work/pristine" \
  "apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends man-db g++ pkg-config >/dev/null"
run_in "$work/pristine" "man -P cat httpproxy | grep -q 'EXIT STATUS' && echo 'man httpproxy works'"
run_in "$work/pristine" \
  'cd /tmp && c++ -std=c++17 -o consumer /packages/consumer.cpp $(pkg-config --cflags --libs httpproxy) && ./consumer'
echo "the README's Quick start and the Debian packages work on a fresh Debian 12"
