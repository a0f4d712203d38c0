#!/usr/bin/env python3
"""Expected ALLPRICE rows of tests/e2e/result_views.qor: linear positions worth qty * x1 a unit,
x1 = 100 in the base case, 101 in the scenario "up" (x1 moved 1% relative) and 98, 99, 100, 101,
102 at the points of the P/L curve "pc" (x1 moved from -2 to 2 in absolute terms, 5 points).
A position is worth Holding * qty * x1, negated when it is short; its exposure is the positive
part of that value, its native value the value itself (the run is in one currency) and its
returned value the unit value qty * x1. Prints one line per row in InstNumber, StateNumber order;
with the path of a RAW export of ALLPRICE, checks it against those rows."""
import csv
import os

HERE = os.path.dirname(os.path.abspath(__file__))
BASE = 100.0
STATES = [BASE, BASE * 1.01] + [BASE + (-2.0 + j) for j in range(5)]   # base, up, pc 1..5


def rows():
    with open(os.path.join(HERE, "..", "e2e", "data", "lin10.csv")) as f:
        positions = list(csv.DictReader(f))
    for number, p in enumerate(positions, start=1):
        qty, holding, short = float(p["qty"]), float(p["Holding"]), float(p["ShortPosition"])
        for state, x1 in enumerate(STATES):
            unit = qty * x1
            value = holding * unit * (-1.0 if short else 1.0)
            yield number, p["InstID"], state, x1, value, unit, max(value, 0.0), value


def main():
    import sys
    if len(sys.argv) > 1:
        check(sys.argv[1])
        return
    for number, inst, state, x1, value, unit, exposure, native in rows():
        print("%2d %s %d x1=%-6.12g Value=%.15g ReturnedValue=%.15g Exposure=%.15g NativeValue=%.15g"
              % (number, inst, state, x1, value, unit, exposure, native))


def check(path):
    """Compares a RAW export of ALLPRICE with the rows above to 1e-12 relative; prints the verdict."""
    with open(path) as f:
        got = list(csv.DictReader(f))
    want = list(rows())
    assert len(got) == len(want), "%d rows, expected %d" % (len(got), len(want))
    for g, (number, inst, state, _, value, unit, exposure, native) in zip(got, want):
        assert int(g["InstNumber"]) == number and g["InstID"] == inst and int(g["StateNumber"]) == state, g
        pairs = [("Value", value), ("ReturnedValue", unit), ("NativeValue", native)]
        if "Exposure" in g:
            pairs.append(("Exposure", exposure))
        for column, expected in pairs:
            assert abs(float(g[column]) - expected) <= 1e-12 * max(1.0, abs(expected)), (column, g, expected)
    print("%s: %d rows agree" % (path, len(got)))


if __name__ == "__main__":
    main()
