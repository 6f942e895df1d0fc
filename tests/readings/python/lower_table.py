#!/usr/bin/env python3
"""Prints the ranges of code points that this Python's str.lower() maps to one other code point,
as the Python reading's table (src/readings/unicode_text.cpp) holds them, one
"{first, last, step, delta}," a line: every `step`-th code point from `first` to `last` becomes
itself plus `delta`. U+0130, the one code point that lowers to two, is left to the code. With
--check FILE, exits 1 unless FILE holds exactly these lines between its markers."""
import sys

mapped = []
for point in range(0x110000):
    if 0xD800 <= point < 0xE000 or point == 0x130:
        continue
    lowered = chr(point).lower()
    if lowered != chr(point):
        assert len(lowered) == 1, hex(point)
        mapped.append((point, ord(lowered) - point))

ranges = []
for point, delta in mapped:
    if ranges:
        first, last, step, held = ranges[-1]
        gap = point - last
        if held == delta and (gap == step or (first == last and gap in (1, 2))):
            ranges[-1] = (first, point, gap, held)
            continue
    ranges.append((point, point, 1, delta))
assert all(ranges[i][1] < ranges[i + 1][0] for i in range(len(ranges) - 1))  # for a binary search
lines = ["    {0x%04X, 0x%04X, %d, %d}," % r for r in ranges]

if len(sys.argv) == 3 and sys.argv[1] == "--check":
    text = open(sys.argv[2]).read()
    held = text.split("// generated: begin\n", 1)[1].split("    // generated: end", 1)[0]
    if held.splitlines() != lines:
        print("%s: the table differs from Python %s's str.lower()" % (sys.argv[2], sys.version.split()[0]))
        sys.exit(1)
    print("the table is Python %s's str.lower()" % sys.version.split()[0])
else:
    print("\n".join(lines))
