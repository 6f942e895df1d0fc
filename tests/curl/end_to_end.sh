#!/usr/bin/env bash
# httpproxy-fetch through real proxies to real origins, all on 127.0.0.1 with ports chosen at run
# time: tinyproxy without and with BasicAuth, squid with basic authentication through
# basic_ncsa_auth, python3's http.server, and an HTTPS origin with a certificate made for the run.
# Every server is started from a configuration generated in a temporary directory, and stopped at
# the end, whatever happens.
set -euo pipefail
fetch=$1

for program in tinyproxy squid openssl python3; do
  command -v "$program" >/dev/null || { echo "SKIP: $program is not installed"; exit 77; }
done
ncsa_auth=/usr/lib/squid/basic_ncsa_auth
[ -x "$ncsa_auth" ] || { echo "SKIP: $ncsa_auth is missing"; exit 77; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
# Proxies started as root drop to an unprivileged user, which must be able to write its logs.
chmod 0777 "$work"
if [ "$(id -u)" -eq 0 ]; then run_user=nobody; run_group=nogroup; else run_user=$(id -un); run_group=$(id -gn); fi

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
wait_for_port() {
  for _ in $(seq 200); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
    sleep 0.05
  done
  echo "nothing listens on port $1 ($2)"
  for log in "$work"/*.log; do echo "== $log"; tail -20 "$log"; done
  exit 1
}
start() {  # start NAME PORT COMMAND...: runs COMMAND in the background until the end
  local name=$1 port=$2
  shift 2
  "$@" >"$work/$name.out" 2>&1 &
  pids+=($!)
  wait_for_port "$port" "$name"
}

http_port=$(free_port)
https_port=$(free_port)
plain_port=$(free_port)
auth_port=$(free_port)
squid_port=$(free_port)
closed_port=$(free_port)  # nothing is started on it

# ---- Origins ---------------------------------------------------------------------------------
mkdir "$work/www"
content="served to the end-to-end test $$"
echo "$content" >"$work/www/file.txt"
start origin "$http_port" python3 -u -m http.server "$http_port" --bind 127.0.0.1 --directory "$work/www"

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
cat >"$work/https_origin.py" <<'PYTHON'
import functools, http.server, ssl, sys
port, certificate, key, root = sys.argv[1:]
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=root)
server = http.server.HTTPServer(("127.0.0.1", int(port)), handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(certificate, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
server.serve_forever()
PYTHON
start https_origin "$https_port" python3 -u "$work/https_origin.py" "$https_port" "$work/cert.pem" \
  "$work/key.pem" "$work/www"

# ---- Proxies ---------------------------------------------------------------------------------
tinyproxy_config() {  # tinyproxy_config NAME PORT [EXTRA LINE]...
  local name=$1 port=$2
  shift 2
  touch "$work/$name.log"
  chmod 0666 "$work/$name.log"
  {
    echo "User $run_user"
    echo "Group $run_group"
    echo "Port $port"
    echo "Listen 127.0.0.1"
    echo "Timeout 30"
    echo "LogFile \"$work/$name.log\""
    echo "LogLevel Info"
    echo "PidFile \"$work/$name.pid\""
    echo "MaxClients 20"
    echo "Allow 127.0.0.1"
    # CONNECT only to the HTTPS origin: a tunnel to any other port is refused.
    echo "ConnectPort $https_port"
    printf '%s\n' "$@"
  } >"$work/$name.conf"
}
tinyproxy_config tinyproxy "$plain_port"
start tinyproxy "$plain_port" tinyproxy -d -c "$work/tinyproxy.conf"
# tinyproxy's BasicAuth takes neither '@', ':' nor '%' in a password.
tinyproxy_config tinyproxy_auth "$auth_port" "BasicAuth alice Tiny-s3cret"
start tinyproxy_auth "$auth_port" tinyproxy -d -c "$work/tinyproxy_auth.conf"

squid_user=bob
squid_password='p@ss:100%41pct'  # '@', ':' and a literal %41
squid_encoded='p%40ss%3A100%2541pct'
echo "$squid_user:$(openssl passwd -1 "$squid_password")" >"$work/htpasswd"
chmod 0644 "$work/htpasswd"
touch "$work/squid_access.log" "$work/squid_cache.log"
chmod 0666 "$work/squid_access.log" "$work/squid_cache.log"
cat >"$work/squid.conf" <<SQUID
http_port 127.0.0.1:$squid_port
cache_effective_user $run_user
pid_filename $work/squid.pid
cache_log $work/squid_cache.log
access_log stdio:$work/squid_access.log
logfile_rotate 0
cache deny all
coredump_dir $work
pinger_enable off
netdb_filename none
shutdown_lifetime 0 seconds
auth_param basic program $ncsa_auth $work/htpasswd
auth_param basic realm httpproxy-end-to-end
acl authenticated proxy_auth REQUIRED
http_access allow authenticated
http_access deny all
SQUID
start squid "$squid_port" squid -N -f "$work/squid.conf"

# ---- Cases -----------------------------------------------------------------------------------
failures=0
case_name=""
out="$work/case.out"
err="$work/case.err"
fail() {
  echo "FAIL: $case_name: $*"
  echo "-- standard error:"
  cat "$err"
  failures=$((failures + 1))
}
# run NAME EXPECTED-STATUS [NAME=VALUE]... -- URL...: httpproxy-fetch with exactly that
# environment.
run() {
  case_name=$1
  local expected=$2
  shift 2
  local environment=()
  while [ "$1" != "--" ]; do environment+=("$1"); shift; done
  shift
  local status=0
  env -i PATH="$PATH" "${environment[@]}" "$fetch" --cacert "$work/cert.pem" "$@" >"$out" 2>"$err" ||
    status=$?
  [ "$status" -eq "$expected" ] || fail "exit status $status, expected $expected"
  # No password, in any form, in what it prints.
  for secret in "$squid_password" "$squid_encoded" Tiny-s3cret wrong-pw; do
    if grep -qF -- "$secret" "$out" "$err"; then fail "printed the password $secret"; fi
  done
}
expect_body() { [ "$(cat "$out")" = "$content" ] || fail "the body is '$(head -c 200 "$out")'"; }
expect_err() { grep -qF -- "$1" "$err" || fail "standard error does not say: $1"; }
expect_no_err() { if grep -qF -- "$1" "$err"; then fail "standard error says: $1"; fi; }
lines() { wc -l <"$work/$1"; }
expect_grew() {  # expect_grew LOG LINES-BEFORE PATTERN
  sleep 0.2  # squid and python write their log lines once the answer is sent
  tail -n +"$(($2 + 1))" "$work/$1" | grep -qF -- "$3" || fail "$1 shows no $3"
}
expect_same() { [ "$(lines "$1")" -eq "$2" ] || fail "$1 grew: $(tail -n +"$(($2 + 1))" "$work/$1")"; }

file_url="http://127.0.0.1:$http_port/file.txt"
secure_url="https://127.0.0.1:$https_port/file.txt"

before=$(lines tinyproxy.log)
run "http_proxy through tinyproxy" 0 http_proxy="http://127.0.0.1:$plain_port" -- "$file_url"
expect_body
expect_err "via PROXY 127.0.0.1:$plain_port: answered 200"
expect_grew tinyproxy.log "$before" "GET $file_url"

before=$(lines tinyproxy.log)
origin_before=$(lines origin.out)
run "no_proxy goes direct" 0 http_proxy="http://127.0.0.1:$plain_port" no_proxy=127.0.0.1 -- "$file_url"
expect_body
expect_err "via DIRECT: answered 200"
expect_same tinyproxy.log "$before"
expect_grew origin.out "$origin_before" "GET /file.txt"

# libcurl reads no_proxy on its own and treats 127.0.0.0/8 as a range; the library compares
# patterns as text, so the proxy it chose must be the one used.
before=$(lines tinyproxy.log)
run "libcurl's own no_proxy is off" 0 http_proxy="http://127.0.0.1:$plain_port" \
  no_proxy=127.0.0.0/8 -- "$file_url"
expect_body
expect_grew tinyproxy.log "$before" "GET $file_url"

run "an override at a closed port falls over" 0 QX_PROXY_HOST=127.0.0.1 \
  QX_PROXY_PORT="$closed_port" http_proxy="http://127.0.0.1:$plain_port" -- "$file_url"
expect_body
expect_err "via PROXY 127.0.0.1:$closed_port: unreachable"
expect_err "via PROXY 127.0.0.1:$plain_port: answered 200"

before=$(lines squid_access.log)
run "squid credentials from http_proxy" 0 \
  http_proxy="http://$squid_user:$squid_encoded@127.0.0.1:$squid_port" -- "$file_url"
expect_body
expect_grew squid_access.log "$before" " $squid_user "

before=$(lines squid_access.log)
run "squid credentials from QX_PROXY_PASSWORD" 0 QX_PROXY_HOST=127.0.0.1 \
  QX_PROXY_PORT="$squid_port" QX_PROXY_USERNAME="$squid_user" QX_PROXY_PASSWORD="$squid_password" \
  -- "$file_url"
expect_body
expect_grew squid_access.log "$before" " $squid_user "

origin_before=$(lines origin.out)
run "wrong credentials end with the 407" 1 QX_PROXY_HOST=127.0.0.1 QX_PROXY_PORT="$squid_port" \
  QX_PROXY_USERNAME="$squid_user" QX_PROXY_PASSWORD=wrong-pw -- "$file_url"
expect_err "via PROXY 127.0.0.1:$squid_port: answered 407"
expect_no_err "via DIRECT"
[ -s "$out" ] && fail "wrote the 407 page as the body"
expect_same origin.out "$origin_before"

before=$(lines tinyproxy.log)
run "https through CONNECT" 0 https_proxy="http://127.0.0.1:$plain_port" -- "$secure_url"
expect_body
expect_grew tinyproxy.log "$before" "CONNECT 127.0.0.1:$https_port"

run "https through CONNECT with credentials" 0 \
  https_proxy="http://alice:Tiny-s3cret@127.0.0.1:$auth_port" -- "$secure_url"
expect_body
before=$(lines squid_access.log)
run "https through squid with credentials" 0 \
  https_proxy="http://$squid_user:$squid_encoded@127.0.0.1:$squid_port" -- "$secure_url"
expect_body
expect_grew squid_access.log "$before" "CONNECT 127.0.0.1:$https_port"

run "a CONNECT without credentials is refused with 407" 1 \
  https_proxy="http://127.0.0.1:$auth_port" -- "$secure_url"
expect_err "refused the tunnel with 407"
expect_no_err "via DIRECT"

run "a refused CONNECT is reported" 1 https_proxy="http://127.0.0.1:$plain_port" -- \
  "https://127.0.0.1:$http_port/file.txt"
expect_err "via PROXY 127.0.0.1:$plain_port: the proxy refused the tunnel with 403"
expect_no_err "via DIRECT"

run "every entry unreachable" 2 QX_PROXY_HOST=127.0.0.1 QX_PROXY_PORT="$closed_port" \
  http_proxy="http://127.0.0.1:$closed_port" -- "http://127.0.0.1:$closed_port/file.txt"
[ "$(grep -c ": unreachable (" "$err")" -eq 3 ] || fail "not three unreachable entries"

run "the worst status of several URLs" 1 https_proxy="http://127.0.0.1:$auth_port" -- \
  "$file_url" "$secure_url"
expect_err "via DIRECT: answered 200"
expect_err "refused the tunnel with 407"

# ---- What a copied program must not get wrong ------------------------------------------------
origin_before=$(lines origin.out)
case_name="a closed standard output"
status=0
env -i PATH="$PATH" "$fetch" "$file_url" >&- 2>"$err" || status=$?
[ "$status" -eq 2 ] || fail "exit status $status, expected 2"
expect_err "standard output is closed"
sleep 0.2
expect_same origin.out "$origin_before"  # nothing fetched, so nothing written into a socket

case_name="a full disk"
status=0
env -i PATH="$PATH" "$fetch" "$file_url" >/dev/full 2>"$err" || status=$?
[ "$status" -eq 2 ] || fail "exit status $status, expected 2"
[ "$(wc -l <"$err")" -eq 1 ] || fail "not one line"
expect_err "cannot write the output (No space left on device)"

origin_before=$(lines origin.out)
run "a word that is no option" 2 -- --bogus "$file_url"
expect_err "invalid option '--bogus'"
sleep 0.2
expect_same origin.out "$origin_before"

# A server that accepts and then says nothing.
silent_port=$(free_port)
start silent "$silent_port" python3 -c '
import socket, sys, time
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", int(sys.argv[1])))
server.listen(8)
held = []
while True:
    held.append(server.accept())
' "$silent_port"
run "a silent server: the low-speed limit" 2 -- --speed-time 1 "http://127.0.0.1:$silent_port/"
expect_err "via DIRECT: unreachable"
run "a silent server: the total time-out" 2 -- --max-time 1 "http://127.0.0.1:$silent_port/"
expect_err "via DIRECT: unreachable"

# Passwords whose raw '@', '/', '?' or '#' would make a host and port out of them: the value is
# refused before any look-up, so the request goes direct to the closed port, and no piece of the
# password shows. (With a raw '/' after digits, as in `user:12/ssw0rd@`, the host is `user`,
# written before the hidden stretch: the value's own, as curl reads it; the unit tests hold that,
# since here it would be looked up.)
closed_url="http://127.0.0.1:$closed_port/file.txt"
for password in 'P@ssw0rd:2024!' 'x@evil.test:3128' 'ab@cdefgh:3128zz' 'qwerty@localhost:8080abc' \
  'pw@[fe80::1%25eth0]:3128x' 'abc@def ghi:80' 'Pa?ss-w0rd' 'Pa#ss-w0rd'; do
  for variable in http_proxy HTTP_PROXY; do
    run "the password $password in $variable" 2 \
      "$variable=http://user:$password@127.0.0.1:$plain_port" -- "$closed_url"
    expect_err "via DIRECT: unreachable"
    expect_no_err "via PROXY"
    for ((i = 0; i + 6 <= ${#password}; i++)); do
      piece=${password:i:6}
      if grep -qF -- "$piece" "$out" "$err"; then fail "printed $piece of the password"; fi
    done
  done
done
# A request URL's own password: libcurl's message could quote it, so only its code's text shows.
run "a request URL with a raw '@' in its password" 2 -- \
  "http://alice:Pa@Sec-ret9@127.0.0.1:$closed_port/"
if grep -qF -- "Sec-ret9" "$err"; then fail "printed the request URL's password"; fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all end-to-end cases passed"
