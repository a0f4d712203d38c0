#!/usr/bin/env python3
# Independent reference for tests/e2e/pricing_unassigned_value.qor: each position's value in
# each state, from the book and the market alone. Cap is worth qty x while qty x < cap and has
# no value above it; Lin is worth a x + b. A position is Holding x unit value, negated when
# short. C3 has no base value, so it is not valued: only its base row is written, missing. The
# states: 0 the base (x 10), 1 "up" (x 15), 2..17 the curve (x 5..20), 18 "down" (x 5). The
# scenarios and the curve's points sum the valued positions and are missing when any is. PRICE values each position as the run does (Holding x unit
# value, negated when short) at x 10, then x 20: C2 has none at x 20. Standard library only; the
# argument is the .expected file.
import re
import sys

BOOK = [  # InstID, unit value as a function of x (None: no value), Holding, short
    ("C1", lambda x: 8 * x if 8 * x < 1e9 else None, 1, False),
    ("C2", lambda x: 3 * x if 3 * x < 40 else None, 2, True),
    ("C3", lambda x: 2 * x if 2 * x < 0 else None, 1, False),
    ("L1", lambda x: 2 * x + 5, 3, False),
    ("L2", lambda x: 1 * x + 0, 1, True),
]
STATES = [(0, "", 10), (1, "up", 15)] + [(2 + i, "curve", 5 + i) for i in range(16)] + [(18, "down", 5)]


def position(unit, holding, short, x):
    v = unit(x)
    if v is None:
        return None
    return -holding * v if short else holding * v


def fmt(v):
    return "." if v is None else f"{v:.2f}"


def main(path):
    text = open(path).read()
    failures = 0
    want_rows = []
    for inst, unit, holding, short in BOOK:
        valued = position(unit, holding, short, 10) is not None
        for state, name, x in STATES if valued else STATES[:1]:
            want_rows.append((str(state), name, inst, fmt(position(unit, holding, short, x))))
    section = text.split("Data set R1.ALLPRICE", 1)[1].split("Data set", 1)[0]
    got_rows = [(m[0], m[1], m[2], m[3]) for m in re.findall(
        r"^\s*\d+\s+(\d+)\s+(up|curve|down)?\s*(C\d|L\d)\s+(\S+)\s*$", section, re.M)]
    if got_rows != want_rows:
        for g, w in zip(got_rows + [None] * len(want_rows), want_rows + [None] * len(got_rows)):
            if g != w:
                print(f"ALLPRICE row {g}, expected {w}")
                failures += 1
    section = text.split("Data set VALS.INSTVALS", 1)[1].split("Data set", 1)[0]
    got_units = re.findall(r"^\s*\d+\s+(C\d|L\d)\s+(\S+)\s*$", section, re.M)
    want_units = [(inst, fmt(position(unit, holding, short, x))) for inst, unit, holding, short in BOOK
                  for x in (10, 20)]
    if got_units != want_units:
        print(f"PRICE values {got_units}, expected {want_units}")
        failures += 1
    section = text.split("Data set R1.INSTVALS", 1)[1].split("Data set", 1)[0]
    got = dict(re.findall(r"^\s*\d+\s+(C\d|L\d)\s+(\S+)\s*$", section, re.M))
    for inst, unit, holding, short in BOOK:
        if got.get(inst) != fmt(position(unit, holding, short, 10)):
            print(f"INSTVALS {inst}: {got.get(inst)}")
            failures += 1
    valued = [b for b in BOOK if position(b[1], b[2], b[3], 10) is not None]

    def values(x):
        return [position(unit, holding, short, x) for _, unit, holding, short in valued]

    section = text.split("Data set R1.PLCURVE", 1)[1].split("Data set", 1)[0]
    points = re.findall(r"^\s*\d+\s+(\d+\.\d+)\s+(\d+)\s+(\S+)\s*$", section, re.M)
    if len(points) != 16:
        print(f"expected 16 curve points, found {len(points)}")
        failures += 1
    for factor, missing, value in points:
        vs = values(float(factor))
        total = None if None in vs else sum(vs)
        if missing != "1" or value != fmt(total):
            print(f"curve at {factor}: {value} ({missing} missing), expected {fmt(total)}")
            failures += 1
    section = text.split("Data set R1.SCEN", 1)[1]
    scenarios = dict(re.findall(r"^\s*\d+\s+\d+\. (up|down)\s+\d+\s+(\S+)\s*$", section, re.M))
    for name, x in (("up", 15), ("down", 5)):
        vs = values(x)
        want = None if None in vs else sum(vs)
        if scenarios.get(name) != fmt(want):
            print(f"scenario {name}: {scenarios.get(name)}, expected {fmt(want)}")
            failures += 1
    print("pricing_unassigned_value reference:", "ok" if failures == 0 else f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
