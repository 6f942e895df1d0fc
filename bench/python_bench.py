#!/usr/bin/python3
"""The C interface from Python, through ctypes (examples/python/httpproxy.py), against Python's own
decision for the same URL, the floor: what urllib.request does for a request, getproxies() and,
for the URL's host, proxy_bypass(). Prints each case's microseconds per call and its ratio to the
floor of the same URL, measured in this run.

    bench/python_bench.py LIBRARY [SECONDS PER CASE]
"""
import os
import sys
import timeit
import urllib.parse
import urllib.request

os.environ["HTTPPROXY_LIBRARY"] = sys.argv[1]
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "python"))
sys.dont_write_bytecode = True  # nothing written into the source tree
import httpproxy  # noqa: E402

seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 1.0
os.environ.update(http_proxy="http://proxy.corp.example:3128",
                  https_proxy="http://proxy.corp.example:3128",
                  no_proxy=".intra.corp.example,10.0.1.1,.svc2.cluster.local,*.partner3.com,"
                           "build4.example.com")
for name in ("ftp_proxy", "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY", "REQUEST_METHOD"):
    os.environ.pop(name, None)
urls = {"proxied URL": "https://www.example.com:8443/search/results?q=proxy#top",
        "bypassed URL": "http://build.intra.corp.example/artifacts/latest.tar.gz"}


def urllib_decision(url):
    parts = urllib.parse.urlsplit(url)
    proxies = urllib.request.getproxies()
    if parts.hostname and urllib.request.proxy_bypass(parts.hostname):
        return None
    return proxies.get(parts.scheme)


selector = httpproxy.Selector.system("python")


def per_call(call, url):
    number = 1
    while timeit.timeit(lambda: call(url), number=number) < seconds / 10:
        number *= 2
    best = min(timeit.repeat(lambda: call(url), number=number, repeat=5))
    return best / number * 1e6


print("%-60s %10s %8s" % ("case", "us/call", "ratio"))
for shape, url in urls.items():
    floor = per_call(urllib_decision, url)
    print("%-60s %10.2f %8s" % ("floor: urllib getproxies() + proxy_bypass(), " + shape, floor, ""))
    for name, call in (("ctypes Selector.select(), python reading, ", selector.select),
                       ("ctypes Selector.text(), python reading, ", selector.text)):
        spent = per_call(call, url)
        print("%-60s %10.2f %8.2f" % (name + shape, spent, spent / floor))
