"""The range tables of src/readings/code_points.h, as the table writers build them."""


def lower_ranges(mapped):
    """LowerRange rows (first, last, step, delta) for (code point, delta) pairs in order: a run
    of code points a step apart with one delta is one row (case pairs alternate, a step of 2)."""
    ranges = []
    for point, delta in mapped:
        if ranges:
            first, last, step, held = ranges[-1]
            gap = point - last
            if held == delta and (gap == step or (first == last and gap in (1, 2))):
                ranges[-1] = (first, point, gap, held)
                continue
        ranges.append((point, point, 1, delta))
    assert all(ranges[i][1] < ranges[i + 1][0] for i in range(len(ranges) - 1))  # binary search
    return ranges


def spans(points):
    """CodeRange rows [first, last] for code points in order."""
    held = []
    for point in points:
        if held and held[-1][1] == point - 1:
            held[-1][1] = point
        else:
            held.append([point, point])
    return held
