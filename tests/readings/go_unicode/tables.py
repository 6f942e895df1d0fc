#!/usr/bin/env python3
"""Writes src/readings/go/go_unicode_tables.cpp, the tables of the Go reading's strings.ToLower()
and idna.Lookup.ToASCII(), from what go_unicode's `table` mode observed of two Go releases:

  tables.py TABLE-1.19 TABLE-1.24 > src/readings/go/go_unicode_tables.cpp

The newest release's tables are held whole; for the oldest, the code points its Unicode 13 had
not assigned (which it refuses, and leaves to ToLower as they are), and any code point whose
properties it reads otherwise. The peers test holds the code that reads these tables to each
release's Go, for every code point and for strings built to reach each rule."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from code_ranges import lower_ranges, spans  # noqa: E402

BIDI = {"L": 0, "R": 1, "AL": 1, "EN": 2, "AN": 3, "NSM": 4, "ES": 5, "CS": 5, "ET": 5, "ON": 5,
        "BN": 5}  # any other class: 6
JOIN = {"U": 0, "L": 1, "D": 2, "T": 3}
STATUS = {"D": 0, "V": 1, "M": 2, "I": 3}


def load(path):
    points = {}
    for line in open(path):
        fields = line.split()
        points.setdefault(int(fields[0], 16), {})[fields[1]] = fields[2:]
    return points


def code_points(text):
    return [int(x, 16) for x in text.split(",")]


mappings = []  # the code points of every mapping to more than one, one after another
mapping_at = {}


def value(point, entry, decomposed):
    """The 32-bit value of go_unicode_tables.h for one code point."""
    if "V" in entry:
        bidi, rtl, mark, virama, join, ccc, nfd = entry["V"]
        return (STATUS["V"] | int(rtl) << 2 | BIDI.get(bidi, 6) << 3 | int(mark) << 6 |
                int(virama) << 7 | JOIN[join] << 8 | int(ccc) << 10 | (point in decomposed) << 18)
    if "M" in entry:
        rtl, to = entry["M"]
        to = tuple(code_points(to))
        if len(to) == 1:
            delta = to[0] - point
            return STATUS["M"] | int(rtl) << 2 | (delta & 0xFFFFFFF) << 4
        if to not in mapping_at:
            mapping_at[to] = len(mappings)
            mappings.extend(to)
        assert mapping_at[to] < 1 << 16 and len(to) < 1 << 8
        return STATUS["M"] | int(rtl) << 2 | 1 << 3 | mapping_at[to] << 4 | len(to) << 20
    if "I" in entry:
        return STATUS["I"] | int(entry["I"][0]) << 2
    return STATUS["D"]


def status(entry):
    return next((key for key in "VMI" if key in entry), "D")


old, new = load(sys.argv[1]), load(sys.argv[2])

# Decompositions and compositions of the code points that stay in a label.
decomposed = {}
for point, entry in new.items():
    if "V" in entry and entry["V"][6] != "-" and not 0xAC00 <= point <= 0xD7A3:
        decomposed[point] = code_points(entry["V"][6])
compositions = sorted(
    (int(entry["C"][0], 16), int(entry["C"][1], 16), point) for point, entry in new.items()
    if "C" in entry and status(entry) == "V" and status(new.get(int(entry["C"][0], 16), {})) == "V"
    and status(new.get(int(entry["C"][1], 16), {})) == "V")

ranges = []
for point in range(0x110000):
    held = value(point, new.get(point, {}), decomposed)
    if not ranges or ranges[-1][1] != held:
        ranges.append((point, held))

# What the oldest release reads otherwise.
unassigned, otherwise = [], []
for point in range(0x110000):
    was, now = old.get(point, {}), new.get(point, {})
    if was == now:
        continue
    if status(was) == "D" and "L" not in was:
        unassigned.append(point)
        continue
    assert status(was) == "V" and status(now) == "V" and "C" not in was and "C" not in now, point
    assert was["V"][5:] == now["V"][5:] and was.get("L") == now.get("L"), point
    otherwise.append((point, value(point, was, decomposed)))


lowered = sorted((point, int(entry["L"][0], 16) - point) for point, entry in new.items()
                 if "L" in entry)
lower_rows = lower_ranges(lowered)


def rows(items, per_line):
    items = list(items)
    for i in range(0, len(items), per_line):
        print("    " + " ".join(items[i:i + per_line]))


print("// Written by tests/readings/go_unicode/tables.py from what Go 1.19's and Go 1.24's own")
print("// strings.ToLower(), golang.org/x/net/idna, x/text/unicode/bidi and x/text/unicode/norm")
print("// answer for each code point (tests/readings/go_unicode/main.go); not to be edited.")
print('#include "readings/go/go_unicode_tables.h"')
print()
print("namespace foundation::httpproxy::readings::go_unicode {")
print()
print("// clang-format off")
print("const IdnaRange kIdnaRanges[] = {")
rows((f"{{0x{p:04X}, 0x{v:08X}}}," for p, v in ranges), 4)
print("};")
print(f"const std::size_t kIdnaRangeCount = {len(ranges)};")
print()
print("const char32_t kIdnaMappings[] = {")
rows((f"0x{p:04X}," for p in mappings), 8)
print("};")
print()
decomposed_points = []
print("const Decomposition kDecompositions[] = {")
items = []
for point in sorted(decomposed):
    items.append(f"{{0x{point:04X}, {len(decomposed_points)}, {len(decomposed[point])}}},")
    decomposed_points.extend(decomposed[point])
rows(items, 4)
print("};")
print(f"const std::size_t kDecompositionCount = {len(decomposed)};")
print("const char32_t kDecomposed[] = {")
rows((f"0x{p:04X}," for p in decomposed_points), 8)
print("};")
print()
print("const Composition kCompositions[] = {")
rows((f"{{0x{a:04X}, 0x{b:04X}, 0x{c:04X}}}," for a, b, c in compositions), 3)
print("};")
print(f"const std::size_t kCompositionCount = {len(compositions)};")
print()
print("const LowerRange kLowerRanges[] = {")
rows((f"{{0x{a:04X}, 0x{b:04X}, {s}, {d}}}," for a, b, s, d in lower_rows), 3)
print("};")
print(f"const std::size_t kLowerRangeCount = {len(lower_rows)};")
print()
print("const CodeRange kUnassignedInUnicode13[] = {")
rows((f"{{0x{a:04X}, 0x{b:04X}}}," for a, b in spans(unassigned)), 4)
print("};")
print(f"const std::size_t kUnassignedInUnicode13Count = {len(spans(unassigned))};")
print()
print("const PointValue kUnicode13Values[] = {")
rows((f"{{0x{p:04X}, 0x{v:08X}}}," for p, v in otherwise), 4)
print("};")
print(f"const std::size_t kUnicode13ValueCount = {len(otherwise)};")
print("// clang-format on")
print()
print("}  // namespace foundation::httpproxy::readings::go_unicode")
