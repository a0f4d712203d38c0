#!/usr/bin/env python3
"""Counts, values and exposures of tests/e2e/cross_classified_run.qor formed from its input: every
position of data/desks.csv is worth qty * x1 (x1 = 100 in data/spot.csv), its current exposure is
the positive part of that value, and each class variable crosses the portfolio on its own, so the
run has one cell per region, one per desk, one per trader and the total. Run it with the expected
file as its argument; it prints each cell and fails when one differs from the SUMMARY the run
exported as a raw CSV file and read back."""
import csv
import os
import sys

from reference_check import compare

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "data")


def expected_cells():
    with open(os.path.join(DATA, "spot.csv")) as f:
        x1 = float(list(csv.DictReader(f))[0]["x1"])
    cells = {}
    with open(os.path.join(DATA, "desks.csv")) as f:
        for row in csv.DictReader(f):
            value = float(row["qty"]) * x1
            for key in (("region", row["region"]), ("desk", row["desk"]), ("trader", row["trader"]), ("total", "")):
                n, mtm, exposure = cells.get(key, (0, 0.0, 0.0))
                cells[key] = (n + 1, mtm + value, exposure + max(value, 0.0))
    want = {}
    for (kind, level), (n, mtm, exposure) in cells.items():
        name = "%s %s" % (kind, level)
        want[name + " NInst"] = (n, 0)
        want[name + " MtM"] = (mtm, 1e-12)
        want[name + " Exposure"] = (exposure, 1e-12)
        want[name + " ExpNoNet"] = (exposure, 1e-12)
    # One crossing per class variable: its levels, plus the grand total.
    levels = {kind: sum(1 for k in cells if k[0] == kind) for kind in ("region", "desk", "trader")}
    want["cell bound"] = (1 + sum(levels.values()), 0)
    return want


def found(path):
    """The cells as the run's SUMMARY, read back from the CSV file, printed them."""
    got = {}
    section = ""
    for line in open(path):
        if line.startswith("Data set "):
            section = line.split()[2]
            continue
        if "598/4125" in line or "598/4122" in line:   # the count alone under GENERIC
            got["cell bound"] = float(line.split("at most ")[1].split()[0])
        words = line.split()
        if section != "WORK.BACK" or len(words) != 8 or not words[0].isdigit():
            continue
        region, desk, trader = words[1:4]
        if region != "+":
            name = "region " + region
        elif desk != "+":
            name = "desk " + desk
        elif trader != "_":   # the total's trader: the special missing value ._, printed "_"
            name = "trader " + trader
        else:
            name = "total "
        for column, word in zip(("NInst", "MtM", "Exposure", "ExpNoNet"), words[4:]):
            got[name + " " + column] = float(word)
    return got


if __name__ == "__main__":
    want = expected_cells()
    got = found(sys.argv[1]) if len(sys.argv) > 1 else {}
    missing = [name for name in got if name not in want]
    for name in missing:
        print("unexpected cell", name)
    sys.exit(1 if compare(want, got) or missing else 0)
