#!/usr/bin/env python3
"""Writes cases built from the URL grammar, for the peers test: COUNT lines in the shape of
generate_cases.py (a URL, a tab, the case's whole environment as tab-separated NAME=value entries),
from the seed SEED. Proxy values, no_proxy entries and request URLs are built component by
component (scheme, "//", user information, host, port, path, query, fragment), each left out,
written once or doubled, and each drawn from a plain value into which bytes of every class are
put at random places: each gen-delim and sub-delim of RFC 3986, the other ASCII punctuation, '%'
with good and bad escapes, blanks and controls, text past ASCII, or the component left empty.

Tab and newline are never drawn: they separate a case's fields and cases. Text past ASCII is
valid UTF-8, as a variable read by Python must be to be a str."""
import argparse
import random

GEN_DELIMS = list(":/?#[]@")
SUB_DELIMS = list("!$&'()*+,;=")
OTHER_ASCII = list("`{}|^\\\"<>~_-.")
ESCAPES = ["%41", "%61", "%25", "%2F", "%2f", "%40", "%3A", "%23", "%3F", "%5B", "%2E", "%00",
           "%20", "%C3%BC", "%FF", "%zz", "%4", "%", "%%", "%g1"]
BLANKS = [" ", "  ", "\v", "\f", "\r", "\x01", "\x1b", "\x7f", "\x1f"]
PAST_ASCII = ["\u00fc", "\u00dc", "\u00e9", "\u3002", "\uff41", "\uff0e", "\u212a", "\u00a0",
              "\u200d", "\u0130", "\u03a3", "\U0001F600", "\u2028", "\u00ad", "\ufeff"]
CLASSES = [GEN_DELIMS, SUB_DELIMS, OTHER_ASCII, ESCAPES, BLANKS, PAST_ASCII, [""]]

SCHEMES = ["http"] * 12 + ["HTTP", "https", "socks5", "socks5h", "ftp", "ws", "h", "",
           "1http", "ht+tp", "ht-tp.x"]
URL_SCHEMES = ["http"] * 8 + ["https"] * 4 + ["HTTP", "ftp", "ws", "wss", "gopher",
               "file", "foo"]
SEPARATORS = ["://"] * 12 + [":/", ":", ":///", "//", "", "://://"]
# Proxy hosts. Not "localhost", which libcurl resolves itself, so that the curl oracle sees only
# the address; not an address with a zone, which docs/readings.md lists as refused.
NAMES = ["proxy.test", "PROXY.test", "proxy.test.", "p", "10.0.0.1", "127.0.0.1", "127.1",
         "0x7f.1", "[::1]", "[2001:db8::1]", "xn--bcher-kva.test", "b\u00fccher.test", "", "[]",
         "[v1.x]", "1.2.3.4.5", "a_b.test"]
HOSTS = ["origin.test", "www.origin.test", "ORIGIN.test", "origin.test.", "other.test",
         "10.1.2.3", "127.0.0.1", "[::1]", "[2001:db8::5]", "localhost", "x.svc", "b\u00fccher.test",
         "192.168.1.1", "0x0a.1.2.3", "", "xn--bcher-kva.test", "10.1.2.3.", "[::ffff:10.1.2.3]"]
PORTS = ["3128", "80", "443", "8080", "", "0", "65535", "65536", "99999", "-1", "+80", "03128",
         "3128x", "abc", "1e3", " 80"]
WORDS = ["a", "x", "path", "a@b", "index.html", "q=1", "", "..", "%2e"]
USERS = ["alice", "u", "", "al%40ce", "a:b", "bob"]
PASSWORDS = ["s3cret", "p", "", "p%40ss", "Secr3tPw", "50%off"]


class Draw:
    def __init__(self, rng):
        self.rng = rng

    def chance(self, p):
        return self.rng.random() < p

    def byte_text(self):
        return self.rng.choice(self.rng.choice(CLASSES))

    def spiked(self, text, p=0.2):
        """`text`, with bytes of a drawn class put into it, or it replaced by them, with chance p
        each time."""
        rng = self.rng
        while self.chance(p):
            piece = self.byte_text()
            if self.chance(0.15):
                text = piece
            else:
                at = rng.randint(0, len(text))
                text = text[:at] + piece + text[at:]
            p /= 2
        return text

    def times(self, part):
        """A component left out, written once, or doubled."""
        roll = self.rng.random()
        if roll < 0.45:
            return ""
        if roll < 0.93:
            return part()
        return part() + part()

    def authority(self, hosts, ports, userinfo_p):
        text = ""
        if self.chance(userinfo_p):
            def userinfo():
                user = self.spiked(self.rng.choice(USERS))
                if self.chance(0.75):
                    user += ":" + self.spiked(self.rng.choice(PASSWORDS))
                return user + "@"
            text += userinfo() + (userinfo() if self.chance(0.08) else "")
        text += self.spiked(self.rng.choice(hosts), 0.25)
        text += self.times(lambda: ":" + self.spiked(self.rng.choice(ports), 0.2))
        return text

    def tail(self):
        text = self.times(lambda: "/" + self.spiked(self.rng.choice(WORDS)))
        text += self.times(lambda: "?" + self.spiked(self.rng.choice(WORDS)))
        text += self.times(lambda: "#" + self.spiked(self.rng.choice(WORDS)))
        return text

    def proxy_value(self):
        text = ""
        if self.chance(0.85):
            text = self.spiked(self.rng.choice(SCHEMES), 0.05) + self.rng.choice(SEPARATORS)
        text += self.authority(NAMES, PORTS, 0.4)
        if self.chance(0.35):
            text += self.tail()
        return text

    def request_url(self):
        rng = self.rng
        separator = "://" if self.chance(0.8) else rng.choice(SEPARATORS)
        text = self.spiked(rng.choice(URL_SCHEMES), 0.05) + separator
        text += self.authority(HOSTS, ["80", "443", "8080", "", "0", "65536", "x"], 0.15)
        text += self.tail() if self.chance(0.8) else "/"
        return text

    def entry(self, host):
        """A no_proxy entry, most often written for `host` or a domain above it."""
        rng = self.rng
        if host and self.chance(0.6):
            base = host.strip("[]") if self.chance(0.2) else host
            labels = base.split(".")
            if len(labels) > 1 and self.chance(0.4):
                base = ".".join(labels[rng.randint(1, len(labels) - 1):])
            if self.chance(0.15):
                base = base.upper()
        else:
            base = rng.choice(HOSTS + ["*", "10.0.0.0/8", "::1", "2001:db8::/32", "test"])
        prefix = rng.choice(["", "", "", ".", "*.", "*", " "])
        text = prefix + base
        if self.chance(0.2):
            text += ":" + rng.choice(["80", "443", "8080", "", "x"])
        if self.chance(0.1):
            text += "/" + rng.choice(["8", "32", "0", "", "x", "33"])
        return self.spiked(text, 0.3)

    def no_proxy(self, host):
        rng = self.rng
        entries = [self.entry(host) for _ in range(rng.randint(1, 4))]
        separator = rng.choice([",", ",", ",", ", ", " ", ",,", " , "])
        return separator.join(entries)

    def case(self):
        rng = self.rng
        url = self.request_url()
        host = url.partition("://")[2].split("/")[0].rpartition("@")[2]
        host = host.rsplit(":", 1)[0] if not host.endswith("]") else host
        scheme = url.split(":")[0].lower()
        own = {"https": "https", "wss": "https"}.get(scheme, "http")
        variables = []
        # Mostly the proxy of the URL's own scheme, in one spelling, sometimes more of them.
        variables.append(rng.choice([own + "_proxy", own.upper() + "_PROXY"]) + "=" +
                         self.proxy_value())
        for name in ("http_proxy", "HTTPS_PROXY", "all_proxy", "ftp_proxy"):
            if self.chance(0.08):
                variables.append(name + "=" + self.proxy_value())
        if self.chance(0.7):
            variables.append(rng.choice(["no_proxy", "NO_PROXY"]) + "=" + self.no_proxy(host))
        rng.shuffle(variables)
        return "\t".join([url] + variables)


def main():
    arguments = argparse.ArgumentParser()
    arguments.add_argument("count", type=int)
    arguments.add_argument("--seed", type=int, default=20270104)
    options = arguments.parse_args()
    draw = Draw(random.Random(options.seed))
    out = []
    for _ in range(options.count):
        line = draw.case()
        assert "\t\t" not in line and "\n" not in line
        out.append(line)
        if len(out) == 10000:
            print("\n".join(out))
            out = []
    if out:
        print("\n".join(out))


main()
