# Fresh Debian chroots for the tests that need one, sourced by them; needs root. The sourcing
# script sets `work` (a scratch directory) first; at exit everything mounted is unmounted and
# `work` removed, keeping the script's exit status.

mounted=()
unmount_all() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  mounted=()
}
cleanup() {
  local status=$?
  unmount_all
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
  # apt-get asks before it installs; the user of the README answers yes.
  echo 'APT::Get::Assume-Yes "true";' >"$root/etc/apt/apt.conf.d/90answer-yes"
  for fs in proc dev dev/pts sys; do
    mount --bind "/$fs" "$root/$fs"
    mounted+=("$root/$fs")
  done
}
run_in() {
  local root=$1
  shift
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb DEBIAN_FRONTEND=noninteractive \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash -c "$*"
}
bootstrap() {  # bootstrap SUITE DIR
  echo "== debootstrap --variant=minbase $1 from $mirror"
  local start=$SECONDS
  debootstrap --variant=minbase "$1" "$2" "$mirror" >"$work/debootstrap.log" 2>&1 || {
    tail -20 "$work/debootstrap.log"
    exit 1
  }
  echo "   $((SECONDS - start)) s"
}
