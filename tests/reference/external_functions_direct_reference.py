#!/usr/bin/env python3
"""Values of tests/e2e/external_functions_direct.qor, checked against the bits its expected file
prints (each value as m * 2**e). The C bodies use only +, *, / on doubles, compiled without
contraction, so Python's floats (the same correctly rounded operations, in the same order) give
their bits. wsum5 maps a missing argument to -99 and reads a result of -99 as missing; a result
that is not a finite number is missing; pass3 takes missing values as they are (no value).
Run it with the expected file as its argument; it fails when a value is off."""
import math
import sys

from reference_check import printed_tables

MISSING = None
MAPPED = -99.0

# The rows of the program's data step: (InstID, kind, a, b, c, d, e); None is a missing value.
ROWS = [
    ("W-1", 1, 1.0, 2.0, 3.0, 4.0, 5.0),
    ("W-2", 1, None, 0.0, 0.0, 0.0, 0.0),
    ("W-3", 1, None, 1.0, 0.0, 0.0, 0.0),
    ("W-4", 1, 0.1, 0.2, None, 0.0, 0.0),
    ("W-5", 1, 3.0, 7.0, 0.0, 0.0, 1.0),
    ("W-6", 1, 0.1, 0.7, 1 / 3, -0.3, 0.01),
    ("P-1", 2, 0.1, 3.0, 0.7, 0.0, 0.0),
    ("P-2", 2, None, 3.0, 0.7, 0.0, 0.0),
    ("P-3", 2, 2.0, None, 0.7, 0.0, 0.0),
    ("P-4", 2, 1e300, 1e300, 0.0, 0.0, 0.0),
]


def wsum5(a, b, c, d, e):
    a, b, c, d, e = (MAPPED if v is None else v for v in (a, b, c, d, e))
    if e == 1:
        r = math.inf if a > 0 else -math.inf if a < 0 else math.nan   # a / (b - b)
    else:
        r = a + 2 * b + 4 * c + 8 * d + 16 * e
    return None if r == MAPPED or not math.isfinite(r) else r


def pass3(a, b, c):
    if None in (a, b, c):
        return None
    r = a * b + c
    return r if math.isfinite(r) else None


def main():
    printed = {row["InstID"]: row for row in printed_tables(sys.argv[1])["WORK.BITS"]}
    bad = 0
    for inst, kind, *args in ROWS:
        want = wsum5(*args) if kind == 1 else pass3(*args[:3])
        row = printed[inst]
        got = None if row["m"] == "." else int(row["m"]) * 2.0 ** int(row["e"])
        if got != want:
            print(f"{inst}: printed {got!r}, expected {want!r}")
            bad += 1
    print(f"{len(ROWS) - bad} of {len(ROWS)} values agree")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
