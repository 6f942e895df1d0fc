#!/usr/bin/env python3
"""Writes the cases that the readings are proved on against the real tools: the well-known ones,
then COUNT generated from a fixed seed. One case a line: a URL, a tab, and the case's whole
environment as tab-separated NAME=value entries. Well-formed URLs only."""
import random
import sys

count = int(sys.argv[1]) if len(sys.argv) > 1 else 5000
rng = random.Random(20261224)

KUBERNETES = "localhost,127.0.0.1,10.0.0.0/8,172.16.0.0/12,.svc,.cluster.local"
CORPORATE = ".corp.example,intranet,192.168.0.0/16,*.internal.example,build.example.com:8080"

WELL_KNOWN = [
    ("http://10.1.2.3/", ["NO_PROXY=10.0.0.0/8", "http_proxy=http://proxy.corp.example:3128"]),
    ("http://example.com/", ["NO_PROXY=.example.com", "http_proxy=http://proxy.corp.example:3128"]),
    ("http://localhost:8080/", ["http_proxy=http://proxy.corp.example:3128"]),
    ("http://example.com/", ["http_proxy=http://lower.example:3128", "HTTP_PROXY=http://upper.example:3128"]),
    ("https://example.com/", ["https_proxy=", "HTTPS_PROXY=http://upper.example:3128"]),
    ("http://example.com/", ["http_proxy=proxy.corp.example"]),
    ("http://example.com/", ["all_proxy=http://all.example:3128"]),
    ("http://example.com:8080/", ["NO_PROXY=example.com:8080", "http_proxy=http://proxy.corp.example:3128"]),
    ("http://www.example.com/", ["NO_PROXY=*.example.com", "http_proxy=http://proxy.corp.example:3128"]),
    ("http://api.svc/", ["NO_PROXY=" + KUBERNETES, "http_proxy=http://proxy.corp.example:3128"]),
    ("http://172.20.1.1/", ["NO_PROXY=" + KUBERNETES, "http_proxy=http://proxy.corp.example:3128"]),
    ("http://example.com/", ["REQUEST_METHOD=GET", "HTTP_PROXY=http://attacker.example:666"]),
    ("https://example.com/", ["https_proxy=https://tls.example:443"]),
    ("http://example.com/", ["http_proxy=socks5://socks.example:1080"]),
    ("http://[::1]:8080/", ["http_proxy=http://proxy.corp.example:3128"]),
    ("http://[2001:db8::5]/", ["NO_PROXY=2001:db8::/32", "http_proxy=http://proxy.corp.example:3128"]),
]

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
    rng.shuffle(variables)
    url = rng.choice(SCHEMES) + "://" + rng.choice(HOSTS) + rng.choice(PORTS) + rng.choice(["/", "/a?b=c", ""])
    return url, variables


for url, variables in WELL_KNOWN:
    print("\t".join([url] + variables))
for _ in range(count):
    url, variables = generated()
    print("\t".join([url] + variables))
