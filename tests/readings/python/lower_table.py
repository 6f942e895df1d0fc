#!/usr/bin/env python3
"""Prints the tables of this Python's str.lower() that the Python reading holds
(src/readings/unicode_text.cpp), between the file's "generated" markers:
  kLowerRanges    the code points that lower to one other: every `step`-th one from `first` to
                  `last` becomes itself plus `delta` (U+0130, which lowers to two, is left to the
                  code);
  kCaseIgnorable  the case-ignorable code points, and
  kCased          the cased ones among the others: the two sets of Unicode's Final_Sigma rule,
                  by which a capital sigma at a word's end lowers to the final form. Both are read
                  from what lower() makes of a sigma beside each code point.
The tables are written from the newest Python the readings follow. With --check FILE, exits 1
unless the tables in FILE answer as this Python does for every code point it has assigned: an
older Python leaves those of later Unicode versions unassigned, which no host uses."""
import os
import sys

# code_ranges.py sits beside this file where the peers test copies them, one folder up here.
here = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [here, os.path.dirname(here)]
from code_ranges import lower_ranges, spans  # noqa: E402

points = [p for p in range(0x110000) if not 0xD800 <= p < 0xE000]

mapped = []
for point in points:
    if point == 0x130:
        continue
    lowered = chr(point).lower()
    if lowered != chr(point):
        assert len(lowered) == 1, hex(point)
        mapped.append((point, ord(lowered) - point))

ranges = lower_ranges(mapped)


def final(text, at):
    return text.lower()[at] == "\u03c2"


# A sigma after "A" and x is final when x is case-ignorable or cased; after x alone, when x is
# cased and not case-ignorable; before x (after "A"), when x is case-ignorable or not cased.
ignorable, cased = [], []
for point in points:
    x = chr(point)
    after_both = final("A" + x + "\u03a3", -1)
    after_alone = final(x + "\u03a3", -1)
    before = final("A\u03a3" + x, 1)
    if after_both and before and not after_alone:
        ignorable.append(point)
    elif after_alone:
        cased.append(point)


def rows(name, items, per_line):
    out = ["constexpr CodeRange %s[] = {" % name]
    for i in range(0, len(items), per_line):
        out.append("    " + " ".join("{0x%04X, 0x%04X}," % tuple(r) for r in items[i:i + per_line]))
    out.append("};")
    return out


lines = ["constexpr LowerRange kLowerRanges[] = {"]
lines += ["    {0x%04X, 0x%04X, %d, %d}," % r for r in ranges]
lines += ["};"]
lines += rows("kCaseIgnorable", spans(ignorable), 4)
lines += rows("kCased", spans(cased), 4)

if len(sys.argv) == 3 and sys.argv[1] == "--check":
    import re
    import unicodedata

    text = open(sys.argv[2]).read()
    held = text.split("// generated: begin\n", 1)[1].split("// generated: end", 1)[0]

    def table(name):
        body = held.split(name + "[] = {", 1)[1].split("};", 1)[0]
        return [tuple(int(v, 0) for v in re.findall(r"-?0x[0-9A-F]+|-?\d+", row))
                for row in re.findall(r"\{([^{}]*)\}", body)]

    lower = {}
    for first, last, step, delta in table("kLowerRanges"):
        for point in range(first, last + 1, step):
            lower[point] = point + delta
    held_ignorable = set(p for first, last in table("kCaseIgnorable") for p in range(first, last + 1))
    held_cased = set(p for first, last in table("kCased") for p in range(first, last + 1))
    ignorable_set, cased_set = set(ignorable), set(cased)
    wrong = []
    for point in points:
        if unicodedata.category(chr(point)) == "Cn" or point == 0x130:
            continue
        if chr(lower.get(point, point)) != chr(point).lower():
            wrong.append("lower U+%04X" % point)
        if (point in held_ignorable) != (point in ignorable_set):
            wrong.append("case-ignorable U+%04X" % point)
        if (point in held_cased) != (point in cased_set):
            wrong.append("cased U+%04X" % point)
    version = sys.version.split()[0]
    if wrong:
        print("%s: the tables differ from Python %s's str.lower(): %s" % (sys.argv[2], version, ", ".join(wrong[:10])))
        sys.exit(1)
    print("the tables are Python %s's str.lower()" % version)
else:
    print("\n".join(lines))
