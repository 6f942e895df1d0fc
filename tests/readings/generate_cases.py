#!/usr/bin/env python3
"""Writes the cases that the readings are proved on against the real tools: the named ones of
named_cases.tsv, then COUNT generated from a fixed seed. One case a line: a URL, a tab, and the
case's whole environment as tab-separated NAME=value entries. With --names FILE, writes each
case's name to FILE, one a line, "" for a generated case."""
import argparse
import os
import random

arguments = argparse.ArgumentParser()
arguments.add_argument("count", type=int, nargs="?", default=5000)
arguments.add_argument("--names")
options = arguments.parse_args()
count = options.count
rng = random.Random(20261224)

KUBERNETES = "localhost,127.0.0.1,10.0.0.0/8,172.16.0.0/12,.svc,.cluster.local"
CORPORATE = ".corp.example,intranet,192.168.0.0/16,*.internal.example,build.example.com:8080"

PROXIES = [
    "http://proxy.corp.example:3128", "proxy.corp.example:3128", "proxy.corp.example",
    "http://proxy.corp.example", "https://proxy.corp.example:443", "socks5://proxy.corp.example:1080",
    "http://alice:s3cret@proxy.corp.example:3128", "http://alice@proxy.corp.example:3128",
    "http://al%40ce:p%3Ass@proxy.corp.example:3128", "http://proxy.corp.example:99999",
    "http://[2001:db8::1]:3128", "http://10.0.0.1:8080", "HTTP://Proxy.Corp.Example:3128",
    "http://proxy.corp.example:3128/path", "ftp://proxy.corp.example:21", "",
    "http://proxy.corp.example:abc", "http://pro xy.example:1", "http://proxy.corp.example:",
    "http://0x7f.1:3128", "proxy.corp.example:", "http://proxy.corp.example:3128?x",
    "//proxy.corp.example", "http:///proxy.corp.example:3128",
]
ENTRIES = [
    "localhost", "127.0.0.1", "10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", ".svc",
    ".cluster.local", "example.com", ".example.com", "*.example.com", "Example.COM",
    "example.com.", "example.com:8080", "intra.example", "*", "::1", "[::1]", "2001:db8::/32",
    "[2001:db8::1]:80", "10.1.2.3", "10.1.2.3:80", "fe80::/10", " spaced.example ",
    "*example.org", "org", ".org", "notexample.com", "",
    "10.1.2.3/32x", "10.0.0.0/0", "10.1.2.3/", "intra.example example.org", ".com.", "*.svc",
    "::ffff:10.1.2.3", "0::1", "127.0.0.0/8",
]
HOSTS = [
    "example.com", "www.example.com", "EXAMPLE.com", "example.com.", "notexample.com",
    "api.svc", "db.default.svc.cluster.local", "intra.example", "x.intra.example",
    "localhost", "LOCALHOST", "127.0.0.1", "127.1.2.3", "10.1.2.3", "10.255.0.1", "11.0.0.1",
    "172.16.5.4", "172.32.0.1", "192.168.1.1", "[::1]", "[2001:db8::5]", "[2001:db9::5]",
    "[fe80::1]", "example.org", "www.example.org", "org",
    "0x7f000001", "127.1", "[0::1]", "[::ffff:10.1.2.3]", "10.1.2.3.",
]
SCHEMES = ["http", "https", "http", "https", "ftp"]
PORTS = ["", "", "", ":80", ":443", ":8080", ":3128"]


def generated():
    variables = []
    for lower, upper in (("http_proxy", "HTTP_PROXY"), ("https_proxy", "HTTPS_PROXY"),
                         ("ftp_proxy", "FTP_PROXY"), ("all_proxy", "ALL_PROXY")):
        for name in (lower, upper):
            if rng.random() < (0.45 if "all" not in name else 0.1):
                variables.append(name + "=" + rng.choice(PROXIES))
    if rng.random() < 0.75:
        entries = rng.sample(ENTRIES, rng.randint(1, 6))
        if rng.random() < 0.2:
            entries = KUBERNETES.split(",")
        elif rng.random() < 0.1:
            entries = CORPORATE.split(",")
        variables.append(rng.choice(["no_proxy", "NO_PROXY"]) + "=" + ",".join(entries))
    if rng.random() < 0.08:
        variables.append("REQUEST_METHOD=" + rng.choice(["GET", ""]))
    # urllib's handler chain: the proxies of other schemes, before and after a scheme's own.
    for name in ("ws_proxy", "default_proxy", "unknown_proxy", "WS_PROXY"):
        if rng.random() < 0.05:
            variables.append(name + "=" + rng.choice(PROXIES))
    rng.shuffle(variables)
    scheme = rng.choice(SCHEMES) if rng.random() < 0.95 else rng.choice(["ws", "wss", "gopher"])
    url = scheme + "://" + rng.choice(HOSTS) + rng.choice(PORTS) + rng.choice(["/", "/a?b=c", ""])
    return url, variables


names = []
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "named_cases.tsv")) as table:
    for line in table:
        line = line.rstrip("\n")
        if not line or line.startswith("#"):
            continue
        name, case = line.split("\t", 1)
        names.append(name)
        print(case)
for _ in range(count):
    url, variables = generated()
    names.append("")
    print("\t".join([url] + variables))
if options.names:
    with open(options.names, "w") as out:
        out.write("".join(name + "\n" for name in names))
