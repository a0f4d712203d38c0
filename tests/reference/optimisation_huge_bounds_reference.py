#!/usr/bin/python3
"""Reference values of tests/e2e/optimisation_huge_bounds.qor, computed with numpy and scipy.

The three cells over the 80 changes dy of data/opt_unbounded_changes.csv have the returns dy (D1),
0.1 |dy| (D5, never a loss) and 0 (D6). Under the bounds D5 in [0, 1e20] and D6 in [-1e20, 1] (a
bound at or beyond 1e19 is none) scipy's linprog (HiGHS) finds the largest return at a shortfall
limit of 0.05 and the least shortfall at a return of 0 unbounded: hugeret, hugees and hugevar
must be said unbounded with their optimum and weights missing. Under D5 in [0, 1000] and
D6 in [-1000, 1] (D1 in [0, 1], no bounds row) the largest return at a shortfall limit of 0.05 is
scipy's, and wideret's weights equal scipy's and lie within their bounds.
Run: python3 tests/reference/optimisation_huge_bounds_reference.py tests/e2e/optimisation_huge_bounds.expected
"""
import os
import re
import sys

import numpy as np

from optimisation_unbounded_reference import DATA, NUM, VAL, programme
from reference_check import check, number, report


def main():
    text = open(sys.argv[1]).read()
    log, printed = text[:text.index("--- print")], text[text.index("--- print"):]
    log_lines = " ".join(log.split("\n"))
    dy = np.loadtxt(DATA, skiprows=1)
    r = np.column_stack([dy, 0.1 * np.abs(dy), np.zeros_like(dy)])
    mu = r.mean(axis=0)

    summary = re.findall(rf"^(\w+)\s+({NUM})\s+({VAL})\s+({VAL})\s*$", printed, re.M)
    rows = {name: (float(rhs), number(obj), number(con)) for name, rhs, obj, con in summary}
    weights = {}
    for cell, name, w in re.findall(rf"^(D[156])\s+(\w+)\s+({VAL})\s*$", printed, re.M):
        weights.setdefault(name, []).append(number(w))

    huge = [(0, 1), (0, None), (None, 1)]
    for objective, target in (("return", 0.05), ("es", 0.0)):
        res = programme(r, mu, objective, target, huge)
        check(res.status == 3, f"{objective} at {target} under bounds of 1e20: scipy's status {res.status}, not unbounded")
    for name, measure in (("hugeret", "return"), ("hugevar", "return"), ("hugees", "expected shortfall")):
        row = rows.get(name)
        check(row is not None and row[1] is None and row[2] is None, f"{name}: its optimum must be missing: {row}")
        check(weights.get(name) == [None, None, None], f"{name}: no weights written: {weights.get(name)}")
        check(re.search(rf"analysis {name} \(group 0, horizon 1\) was not solved: the (linear programme|problem) is "
                        rf"unbounded: weights within the bounds make the {measure} as", log_lines) is not None,
              f"{name}: the warning says unbounded")

    wide = [(0, 1), (0, 1000), (-1000, 1)]
    res = programme(r, mu, "return", 0.05, wide)
    check(res.status == 0, f"wideret: scipy's status {res.status}")
    x = res.x[:3]
    row = rows.get("wideret")
    check(row is not None and row[1] is not None and abs(row[1] - mu @ x) <= 1e-9 * abs(mu @ x),
          f"wideret: optimum {row and row[1]} against scipy's {mu @ x}")
    got = weights.get("wideret")
    check(got is not None and None not in got and all(abs(g - e) <= 1e-6 * max(1.0, abs(e)) for g, e in zip(got, x)),
          f"wideret: weights {got} against scipy's {x}")
    check(got is not None and None not in got and all(lo - 1e-9 <= g <= hi + 1e-9 for g, (lo, hi) in zip(got, wide)),
          f"wideret: weights {got} within their bounds")
    check(re.search(r"^(?:\d+/\d+ )?ERROR", log, re.M) is None, "the log holds no ERROR")
    return report()


if __name__ == "__main__":
    sys.exit(main())
