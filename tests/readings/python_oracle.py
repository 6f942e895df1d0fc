#!/usr/bin/env python3
"""Asks Python's urllib itself what it would do: for each case on standard input (a URL, a tab,
then the case's whole environment as tab-separated NAME=value entries), the environment is set to
exactly that and the URL is opened through urllib.request.build_opener(), whose connection step
is replaced by a recorder that stops the request before any look-up or connection. One line per
case on standard output, in the shape of the httpproxy library's answers:
  NONE      urllib cannot open the request, or would speak TLS or FTP to the proxy
  DIRECT    urllib connects directly
  PROXY host:port[ user:password]   the tool connects through the proxy alone
The port is the one http.client would connect to."""
import base64
import http.client
import os
import sys
import urllib.error
import urllib.request


class Stop(Exception):
    def __init__(self, answer):
        super().__init__(answer)
        self.answer = answer


def proxied_answer(connection_class, request):
    if connection_class is http.client.HTTPSConnection and not request._tunnel_host:
        return "NONE"  # TLS to the proxy itself
    try:
        connection = connection_class(request.host)
    except Exception:
        return "NONE"
    if not connection.host or not 0 <= connection.port <= 65535:
        return "NONE"
    host = connection.host
    if ":" in host:
        host = "[" + host + "]"
    text = "PROXY %s:%d" % (host, connection.port)
    authorization = request.headers.get("Proxy-authorization")
    if authorization:
        text += " " + base64.b64decode(authorization.split(" ", 1)[1]).decode("utf-8", "replace")
    return text


def do_open(self, connection_class, request, **kwargs):
    if request._tunnel_host or request.has_proxy():
        raise Stop(proxied_answer(connection_class, request))
    raise Stop("DIRECT")


def ftp_open(self, request):
    raise Stop("NONE" if request.has_proxy() else "DIRECT")


urllib.request.AbstractHTTPHandler.do_open = do_open
urllib.request.FTPHandler.ftp_open = ftp_open


def answer(url):
    try:
        urllib.request.build_opener().open(url, timeout=1)
    except Stop as stop:
        return stop.answer
    except Exception:
        return "NONE"
    return "NONE"


for line in sys.stdin:
    fields = line.rstrip("\n").split("\t")
    os.environ.clear()
    for entry in fields[1:]:
        name, separator, value = entry.partition("=")
        if separator:
            os.environ[name] = value
    print(answer(fields[0]), flush=False)
