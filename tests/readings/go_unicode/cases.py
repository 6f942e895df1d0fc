#!/usr/bin/env python3
"""Writes the lines that go_unicode's `convert` and the Go reading's own code are both asked:
every code point alone and after an "a", then strings drawn from a fixed seed to reach each rule
of ToASCII: mapping, NFC's composition and order, hyphens, leading marks, joiners, the bidi rule,
labels written "xn--...", Punycode's limits, and bytes that are no UTF-8."""
import random
import sys

out = sys.stdout.buffer
# Lines and tab-separated columns hold neither their separators nor NUL, which awk reads apart.
for point in range(0x110000):
    if 0xD800 <= point < 0xE000 or point in (0x00, 0x09, 0x0A, 0x0D):
        continue
    text = chr(point).encode()
    out.write(text + b"\n" + b"a" + text + b"\n")

pools = [
    "abcxyz", "ABCZ", "0123456789", "-", "..", "\u3002\uff0e\uff61",
    "".join(map(chr, range(0x300, 0x370))),  # combining marks
    "\u0591\u05a2\u05b0\u05bc\u05c7",  # Hebrew points, out of canonical order
    "".join(map(chr, range(0xC0, 0x250))) + "".join(map(chr, range(0x1E00, 0x1F00))),
    "\u1100\u1112\u1161\u1175\u11a8\u11c2\uac00\ud7a3\uac01",  # jamo and syllables
    "".join(map(chr, range(0x620, 0x64B))) + "\u064b\u0650\u0670",  # Arabic letters and marks
    "".join(map(chr, range(0x5D0, 0x5EB))),  # Hebrew letters
    "\u0660\u0669\u06f0\u06f9",  # Arabic-Indic digits
    "\u094d\u09cd\u0a4d\u0bcd\u0d4d\u1039\u1734\ua8c4",  # viramas
    "\u0915\u0924\u0930",  # Devanagari letters
    "\u200c\u200d",  # joiners
    "\u0628\u0627\u062f\u0644\u0640\u07ca\ua872",  # joining types D, R, L, T
    "\u00ad\u200b\u034f\ufe00\ufe0f\u180b",  # left out
    "".join(map(chr, range(0xFF01, 0xFF5F))),  # full width
    "\u0130\u03a3\u03c2\u00df\u212a\ufb01\u2160\u2488\u3000\u00a0\u1e9e\u0345\u2126",
    "\ufffd\ue000\u0378\U0001f600\U00020000\U000e0100",
]


def random_text(draw):
    pieces = []
    for _ in range(draw.randint(1, 10)):
        pool = draw.choice(pools)
        pieces.append("".join(draw.choice(pool) for _ in range(draw.randint(1, 4))))
        if draw.random() < 0.3:
            pieces.append(".")
    return "".join(pieces)


def punycode(text):
    return "xn--" + text.encode("punycode").decode("ascii")


draw = random.Random(20270104)
for _ in range(60000):
    out.write(random_text(draw).encode() + b"\n")
for _ in range(20000):
    label = random_text(draw).replace(".", "")
    encoded = punycode(label)
    if draw.random() < 0.3:
        at = draw.randrange(len(encoded))
        encoded = encoded[:at] + draw.choice("-a9Z\u00fc.") + encoded[at + 1:]
    out.write((random_text(draw) + "." + encoded + ("." if draw.random() < 0.2 else "")).encode()
              + "\u00fc".encode() * draw.randint(0, 1) + b"\n")
for _ in range(10000):
    text = random_text(draw).encode()
    at = draw.randrange(len(text) + 1)
    junk = draw.choice([b"\xff", b"\x80", b"\xc3", b"\xe1\x80", b"\xed\xa0\x80", b"\xe0\x80\x80",
                        b"\xf4\x90\x80\x80", b"\xf8\x80", b"\xc0\xaf", b"\xe1\x41"])
    out.write(text[:at] + junk + text[at:] + b"\n")
# Punycode's limits: a label read back to more than 1,024 code points, counts that pass int32.
out.write((punycode("\u00fc" * 1100) + "\u00e9").encode() + b"\n")
out.write((punycode("\u00fc" * 1000) + "\u00e9").encode() + b"\n")
out.write(("a" + "\U00020000" * 13000 + "\U0010fffd").encode() + b"\n")
out.write(("\u00e9" + "".join(map(chr, range(0x4E00, 0x4E00 + 3000)))).encode() + b"\n")
for prefix in ["xn--", "xn---", "xn--a-", "xn--a", "xn--99999999999", "xn--zzzzzzzzzz"]:
    out.write((prefix + ".\u00e9").encode() + b"\n")
