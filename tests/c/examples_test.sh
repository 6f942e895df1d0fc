#!/usr/bin/env bash
# The C interface's examples answer as the httpproxy command: the Python module run by Debian's
# own /usr/bin/python3, the cgo program built by Debian's Go, and, where a Debian 13 root is given,
# the module and the program by that release's python3 and Go in it, with this build's library
# copied in.
#   [HTTPPROXY_TRIXIE_ROOT=DIR] examples_test.sh COMMAND LIBRARY SOURCE_DIR
set -euo pipefail
command=$1 library=$(realpath "$2") source_dir=$(cd "$3" && pwd) trixie=${HTTPPROXY_TRIXIE_ROOT:-}
for tool in /usr/bin/python3 go; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: scripts/install-deps --peers"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"; [ -z "${chroot_dir:-}" ] || rm -rf "$chroot_dir"' EXIT
if [ -n "$trixie" ]; then
  # /proc and /dev for Go's build inside: mounted by chroot.sh, whose cleanup at exit unmounts them
  # and removes `work`.
  source "$source_dir/tests/fresh_machine/chroot.sh"
  trap '[ -z "${chroot_dir:-}" ] || rm -rf "$chroot_dir"; cleanup' EXIT
  enter "$trixie"
fi

urls=(http://www.example.com/ https://secure.example/a?b https://alice:pw@www.example.com/
      ftp://files.example/ http://build.intra.example/ http://10.1.2.3/ 'http://h:abc/' ws://x/)
environment=(http_proxy=http://bob:hunter2@proxy.example:3128 https_proxy=proxy.example:8443
             ftp_proxy=ftp://ftp.example no_proxy=.intra.example,10.0.0.0/8
             QX_PROXY_HOST=override.example QX_PROXY_PORT=8080 QX_PROXY_USERNAME=carol
             QX_PROXY_PASSWORD=secret)
env -i "${environment[@]}" "$command" "${urls[@]}" >"$work/expected"
[ "$(wc -l <"$work/expected")" -eq ${#urls[@]} ] || { echo "the command answered otherwise"; exit 1; }
compare() {  # compare WHAT FILE
  if ! diff -u "$work/expected" "$2"; then echo "$1 answers otherwise than the command"; exit 1; fi
  if grep -q -e hunter2 -e secret "$2"; then echo "$1 shows a password"; exit 1; fi
  echo "$1: the command's answers"
}

env -i "${environment[@]}" HTTPPROXY_LIBRARY="$library" /usr/bin/python3 \
  "$source_dir/examples/python/httpproxy.py" "${urls[@]}" >"$work/python"
compare "Python $(/usr/bin/python3 -c 'import sys; print(sys.version.split()[0])')" "$work/python"

# Go builds in a copy, with the headers and the library of this build.
cp -r "$source_dir/examples/go" "$work/go"
(cd "$work/go" &&
  CGO_CFLAGS="-I$source_dir/include" CGO_LDFLAGS="-L$(dirname "$library")" GOFLAGS=-mod=mod \
    GOPROXY=off go build -o "$work/go/example" .)
env -i "${environment[@]}" LD_LIBRARY_PATH="$(dirname "$library")" "$work/go/example" \
  "${urls[@]}" >"$work/go.out"
compare "Go $(go env GOVERSION)" "$work/go.out"

if [ -n "$trixie" ]; then
  chroot_dir=$(mktemp -d "$trixie/tmp/httpproxy-c-api.XXXXXX")
  cp "$library" "$chroot_dir/libhttpproxy.so.1"
  cp "$source_dir/examples/python/httpproxy.py" "$chroot_dir/"
  inside=${chroot_dir#"$trixie"}
  env -i "${environment[@]}" HTTPPROXY_LIBRARY="$inside/libhttpproxy.so.1" \
    /usr/sbin/chroot "$trixie" /usr/bin/python3 "$inside/httpproxy.py" "${urls[@]}" >"$work/trixie"
  compare "Debian 13's Python $(/usr/sbin/chroot "$trixie" /usr/bin/python3 -c 'import sys; print(sys.version.split()[0])')" "$work/trixie"

  cp -r "$source_dir/examples/go" "$chroot_dir/example"
  cp -r "$source_dir/include" "$chroot_dir/include"
  ln -s libhttpproxy.so.1 "$chroot_dir/libhttpproxy.so"
  env -i PATH=/usr/bin:/bin HOME="$inside" GOCACHE="$inside/cache" GOFLAGS=-mod=mod GOPROXY=off \
    CGO_CFLAGS="-I$inside/include" CGO_LDFLAGS="-L$inside" \
    /usr/sbin/chroot "$trixie" sh -c "cd $inside/example && go build -o $inside/example.bin ."
  env -i "${environment[@]}" LD_LIBRARY_PATH="$inside" \
    /usr/sbin/chroot "$trixie" "$inside/example.bin" "${urls[@]}" >"$work/trixie-go"
  compare "Debian 13's Go $(/usr/sbin/chroot "$trixie" /usr/bin/go env GOVERSION)" "$work/trixie-go"
fi
