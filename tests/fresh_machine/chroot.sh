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

# The Debian 13 tools the peers tests ask, one apt line for all of them: Go, libcurl and Python for
# the readings; GIO with glib-networking's GNOME resolver, dconf and KF5's KIO for the desktops.
peers_trixie_packages="golang-go gcc g++ libc6-dev pkg-config libcurl4-openssl-dev python3 \
  glib-networking gsettings-desktop-schemas dconf-cli dconf-gsettings-backend libglib2.0-dev \
  libglib2.0-bin libkf5kio-dev"
# peers_trixie DIR: sets `trixie` to the chroot the peers tests use and enters it: the one named by
# HTTPPROXY_TRIXIE_ROOT, the one the peers fixture made (HTTPPROXY_TRIXIE_FIXTURE), or a fresh one
# bootstrapped in DIR with the tools installed. Returns 1, entering nothing, where that needs root
# and debootstrap and the machine has not got them.
peers_trixie() {
  trixie=${HTTPPROXY_TRIXIE_ROOT:-}
  if [ -z "$trixie" ] && [ -n "${HTTPPROXY_TRIXIE_FIXTURE:-}" ] &&
    [ -x "$HTTPPROXY_TRIXIE_FIXTURE/usr/bin/apt-get" ]; then
    trixie=$HTTPPROXY_TRIXIE_FIXTURE
  fi
  if [ -n "$trixie" ]; then
    enter "$trixie"
    return 0
  fi
  if [ "$(id -u)" -ne 0 ] || ! command -v debootstrap >/dev/null; then
    return 1
  fi
  trixie=$1
  bootstrap trixie "$trixie"
  enter "$trixie"
  local start=$SECONDS
  run_in "$trixie" "apt-get install -y -q --no-install-recommends $peers_trixie_packages" \
    >"$work/apt.log" 2>&1 || { tail -20 "$work/apt.log"; exit 1; }
  echo "   the tools installed in $((SECONDS - start)) s"
}
