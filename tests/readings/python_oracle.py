#!/usr/bin/env python3
"""Asks Python's urllib itself what it would do: for each case on standard input (a URL, a tab,
then the case's whole environment as tab-separated NAME=value entries), the environment is set to
exactly that and the URL is opened through urllib.request.build_opener(), whose connection step
stops the request where it would send its first byte, before any look-up or connection. One line per
case on standard output, in the shape of the httpproxy library's answers:
  NONE      urllib cannot open the request, or would speak TLS or FTP to the proxy
  DIRECT    urllib connects directly
  PROXY host:port[ user:password]   the tool connects through the proxy alone
The port is the one http.client would connect to."""
import base64
import http.client
import ipaddress
import os
import sys
import urllib.error
import urllib.request


class Stop(Exception):
    def __init__(self, answer):
        super().__init__(answer)
        self.answer = answer


def is_ipv6(host):
    try:
        return ipaddress.ip_address(host).version == 6
    except ValueError:
        return False


def proxied_answer(connection, request):
    if isinstance(connection, http.client.HTTPSConnection) and not request._tunnel_host:
        return "NONE"  # TLS to the proxy itself
    if not connection.host or not 0 <= connection.port <= 65535:
        return "NONE"
    host = connection.host
    if is_ipv6(host):
        host = "[" + host + "]"
    text = "PROXY %s:%d" % (host, connection.port)
    authorization = request.headers.get("Proxy-authorization")
    if authorization:
        text += " " + base64.b64decode(authorization.split(" ", 1)[1]).decode("utf-8", "replace")
    return text


# urllib's own do_open runs whole: it builds the connection, sets up a CONNECT tunnel, and
# http.client checks and encodes the request line and headers. The first byte the connection would
# send is where it stops, before any look-up or connection: what fails before that (an InvalidURL
# from set_tunnel(), a UnicodeEncodeError from the request line) is a request the tool never sends.
current_request = []
urllib_do_open = urllib.request.AbstractHTTPHandler.do_open


def do_open(self, connection_class, request, **kwargs):
    current_request[:] = [request]
    return urllib_do_open(self, connection_class, request, **kwargs)


def send(connection, data):
    request = current_request[0]
    if request._tunnel_host or request.has_proxy():
        raise Stop(proxied_answer(connection, request))
    raise Stop("DIRECT")


http.client.HTTPConnection.send = send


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


# Lines end at '\n' alone: a value may hold '\r', which text mode would read as a line's end.
for line in sys.stdin.buffer:
    fields = line.rstrip(b"\n").decode("utf-8", "surrogateescape").split("\t")
    os.environ.clear()
    for entry in fields[1:]:
        name, separator, value = entry.partition("=")
        if separator:
            os.environ[name] = value
    print(answer(fields[0]), flush=False)
