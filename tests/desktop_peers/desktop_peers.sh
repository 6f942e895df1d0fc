#!/usr/bin/env bash
# Proves the desktop readings against the desktops' own resolvers: GIO's g_proxy_resolver_lookup()
# answered by glib-networking's GNOME resolver, and KF5's KProtocolManager::proxiesForUrl(), each
# asked by a small program built with Debian's headers, with the settings written where the desktop
# reads them (desktop_cases.py): the named cases of named_cases.txt and generated ones. Debian 12's
# are those of this machine (scripts/install-deps --peers); Debian 13's are installed from Debian
# into a fresh trixie chroot, which needs root and debootstrap (or an existing chroot with them,
# named by HTTPPROXY_TRIXIE_ROOT). The oracles run without a network (unshare --net) where the
# machine allows it: KIO looks a name up for a subnet entry, and nothing may leave the machine.
#
#   desktop_peers.sh [COMMAND]           compares `COMMAND --desktop NAME` with each release, and
#                                        the oracles' answers to the named cases with golden/
#   desktop_peers.sh --golden [COMMAND]  writes those answers to golden/NAME.tsv instead
set -euo pipefail
write_golden=false
if [ "${1:-}" = --golden ]; then
  write_golden=true
  shift
fi
command=${1:-}
source_dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /var/tmp/httpproxy-desktop-peers.XXXXXX)
source "$source_dir/../fresh_machine/chroot.sh"
generated=${HTTPPROXY_DESKTOP_CASES:-150}

for program in cc c++ /usr/bin/python3 pkg-config dconf glib-compile-schemas; do
  command -v "$program" >/dev/null || { echo "SKIP: $program is not installed (scripts/install-deps --peers)"; exit 77; }
done
for header in /usr/include/glib-2.0/gio/gio.h /usr/include/KF5/KIOCore/KProtocolManager \
  /usr/share/glib-2.0/schemas/org.gnome.system.proxy.gschema.xml; do
  [ -e "$header" ] || { echo "SKIP: $header is missing (scripts/install-deps --peers)"; exit 77; }
done

# The two oracles, built and run in directory $1 by the Debian there; KF5's compile is the slow
# step, done once per release.
oracles='set -euo pipefail
cd "$1"
cc -O1 -o gnome_oracle gnome_oracle.c $(pkg-config --cflags --libs gio-2.0)
c++ -O1 -std=c++17 -fPIC -o kde_oracle kde_oracle.cpp -I/usr/include/KF5/KIOCore \
  -I/usr/include/KF5/KCoreAddons -I/usr/include/KF5 $(pkg-config --cflags --libs Qt5Core) -lKF5KIOCore
wrapper=
if unshare --net true 2>/dev/null; then wrapper="--wrapper unshare --net"
elif unshare --net --map-root-user true 2>/dev/null; then wrapper="--wrapper unshare --net --map-root-user"
else
  # KIO looks a name up for a subnet entry: without a namespace of its own, the one case that
  # asks for that is left out, and the generated ones only meet address literals there.
  echo "   (no network namespace: the case no-proxy-for-subnets-names is left out)"
  for name in "$1"/cases/*/name; do
    if [ "$(cat "$name")" = no-proxy-for-subnets-names ]; then rm -rf "$(dirname "$name")"; fi
  done
  touch "$1/names-left-out"
fi
/usr/bin/python3 desktop_cases.py run "$1/cases" "$1/{desktop}_oracle" "$1/desktop.tool" $wrapper
echo "   $(dpkg-query -W -f "glib-networking \${Version}, " glib-networking)$(dpkg-query -W -f "libkf5kio-dev \${Version}" libkf5kio-dev)"'
prepare() {  # prepare DIR: the oracles' sources and the cases
  mkdir -p "$1"
  cp "$source_dir/gnome_oracle.c" "$source_dir/kde_oracle.cpp" "$source_dir/desktop_cases.py" \
    "$source_dir/named_cases.txt" "$1/"
  /usr/bin/python3 "$source_dir/desktop_cases.py" write "$1/cases" "$generated"
}

failures=0
compare() {  # compare DIR ROOT GNOME KDE: the library's answers against the oracles' in DIR
  local dir=$1 root=$2 gnome=$3 kde=$4
  mkdir -p "$dir/golden"
  /usr/bin/python3 "$source_dir/desktop_cases.py" golden "$dir/desktop.tool" "$dir/cases" "$dir/golden" \
    "$gnome,$kde"
  local left_out='$^'  # matches no line
  [ ! -e "$dir/names-left-out" ] || left_out='no-proxy-for-subnets-names	'
  for name in "$gnome" "$kde"; do
    if $write_golden; then
      cp "$dir/golden/$name.tsv" "$source_dir/golden/$name.tsv"
    elif ! diff -u <(grep -v "^$left_out" "$source_dir/golden/$name.tsv") "$dir/golden/$name.tsv" \
      >"$dir/golden.diff"; then
      head -40 "$dir/golden.diff"
      echo "$name: the oracle no longer answers as golden/$name.tsv says (desktop_peers.sh --golden)"
      failures=1
    fi
  done
  if [ -z "$command" ]; then
    return
  fi
  if ! env -i HOME="$work" XDG_CONFIG_HOME="$work/none" \
    "$command" --desktop "$gnome" http://example.com/ >/dev/null 2>&1; then
    echo "SKIP: $command has no --desktop $gnome; the oracles' answers to the named cases are" \
      "those of golden/$gnome.tsv and golden/$kde.tsv"
    skipped=1
    return
  fi
  /usr/bin/python3 "$source_dir/desktop_cases.py" run "$dir/cases" "$command" "$dir/desktop.library" \
    --desktop "$gnome,$kde" --root "$root"
  /usr/bin/python3 "$source_dir/desktop_cases.py" compare "$dir/desktop.tool" "$dir/desktop.library" \
    "$gnome,$kde" "$dir/cases" || failures=1
}
skipped=0

# GIO takes the GNOME resolver where XDG_CURRENT_DESKTOP holds "GNOME", case-sensitively; the
# command without a NAME must read GNOME's settings exactly there (KDE's are another matter).
compare_detection() {  # compare_detection ORACLE
  local value gio library
  for value in GNOME ubuntu:GNOME GNOME-Flashback:GNOME gnome Gnome X-Cinnamon KDE ""; do
    gio=other
    if echo http://example.com/ | env -i PATH=/usr/bin:/bin HOME="$work" XDG_CONFIG_HOME="$work/none" \
      XDG_CURRENT_DESKTOP="$value" "$1" >/dev/null 2>&1; then gio=gnome; fi
    library=other
    if env -i HOME="$work" XDG_CONFIG_HOME="$work/none" XDG_CURRENT_DESKTOP="$value" \
      "$command" --desktop --explain http://example.com/ 2>/dev/null | grep -q "reading: gnome"; then
      library=gnome
    fi
    if [ "$gio" != "$library" ]; then
      echo "XDG_CURRENT_DESKTOP=\"$value\": GIO's resolver is $gio's, the command reads $library's"
      failures=1
    fi
  done
}

echo "== Debian 12, this machine"
prepare "$work/bookworm"
bash -c "$oracles" oracles "$work/bookworm"
compare "$work/bookworm" "" gnome-2.74 kde-5.103
[ -z "$command" ] || [ "$skipped" = 1 ] || compare_detection "$work/bookworm/gnome_oracle"

echo "== Debian 13, a trixie chroot"
if ! peers_trixie "$work/trixie"; then
  echo "SKIP: Debian 13's resolvers need root and debootstrap (scripts/install-deps --peers)"
  exit $((failures ? 1 : 77))
fi
inside=/tmp/httpproxy-desktop-peers.$$
prepare "$trixie$inside"
run_in "$trixie" "bash -c '$oracles' oracles $inside"
compare "$trixie$inside" "$trixie" gnome-2.80 kde-5.116
rm -rf "${trixie:?}$inside"
if [ "$skipped" = 1 ] && [ "$failures" = 0 ]; then
  exit 77
fi
exit $failures
