#!/usr/bin/env bash
# The ctest fixture of the peers tests: `setup DIR` bootstraps one Debian 13 chroot with every
# peer's tools, which each peers test then enters (HTTPPROXY_TRIXIE_FIXTURE=DIR), so that a run
# bootstraps once; `cleanup DIR` removes it. Does nothing where HTTPPROXY_TRIXIE_ROOT names one, or
# where the machine has no root or debootstrap (the tests then skip Debian 13).
set -euo pipefail
action=$1
dir=$2
work=$(mktemp -d /var/tmp/httpproxy-peers-trixie.XXXXXX)
source "$(dirname "$0")/chroot.sh"
case "$action" in
  setup)
    [ -z "${HTTPPROXY_TRIXIE_ROOT:-}" ] || exit 0
    rm -rf --one-file-system "$dir"
    HTTPPROXY_TRIXIE_FIXTURE= peers_trixie "$dir" || echo "SKIP: Debian 13 needs root and debootstrap"
    ;;
  cleanup)
    for fs in sys dev/pts dev proc; do umount -l "$dir/$fs" 2>/dev/null || true; done
    rm -rf --one-file-system "$dir"
    ;;
esac
