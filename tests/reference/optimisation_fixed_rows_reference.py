#!/usr/bin/python3
"""Reference values of tests/e2e/optimisation_fixed_rows.qor, computed with numpy.

The five assets of optimisation_run (returns change_i / a_i of data/opt_changes.csv). The rows
A1 = 0.2, A2 = 0.3, A3 + A4 = 0.25, A3 - A4 = -0.05 and the budget fix the mix
x = (0.2, 0.3, 0.1, 0.15, 0.25) (numpy's solve of the five rows). fixret and dupret (the largest
return at a standard-deviation limit of 0.05) answer x with its return and standard deviation
(divisor N); fixstd and overstd (the least standard deviation at a return of at least -1, overstd
with A1 + A5 = 0.45 besides) its standard deviation and return; fixes (the least expected shortfall, the mean of the alpha N = 100 worst
losses) its shortfall and return. clashstd (A1 = 0.2, A2 = 0.3, A1 + A2 = 0.6) has no mix: its row
is missing and the log names the three rows that contradict each other.
Run: python3 tests/reference/optimisation_fixed_rows_reference.py tests/e2e/optimisation_fixed_rows.expected
"""
import os
import re
import sys

import numpy as np

from optimisation_reference import returns
from optimisation_unbounded_reference import NUM, VAL
from reference_check import check, number, report


def main():
    text = open(sys.argv[1]).read()
    log, printed = text[:text.index("--- print")], text[text.index("--- print"):]
    log_lines = " ".join(log.split("\n"))
    r = returns()
    rows = np.array([[1, 0, 0, 0, 0], [0, 1, 0, 0, 0], [0, 0, 1, 1, 0], [0, 0, 1, -1, 0], [1, 1, 1, 1, 1]], float)
    x = np.linalg.solve(rows, [0.2, 0.3, 0.25, -0.05, 1.0])
    mu = r.mean(axis=0)
    dev = r - mu
    std = float(np.sqrt(x @ (dev.T @ dev / len(r)) @ x))
    ret = float(mu @ x)
    losses = np.sort(r @ x)
    es = float(-losses[:int(round(0.05 * len(r)))].mean())
    print(f"        the fixed mix {x}: return {ret:.12g}, std {std:.12g}, shortfall {es:.12g}")

    summary = re.findall(rf"^(\w+)\s+({NUM})\s+({VAL})\s+({VAL})\s*$", printed, re.M)
    got = {name: (number(obj), number(con)) for name, _, obj, con in summary}
    expected = {"fixret": (ret, std), "dupret": (ret, std), "fixstd": (std, ret), "overstd": (std, ret),
                "fixes": (es, ret)}
    for name, (obj, con) in expected.items():
        row = got.get(name)
        check(row is not None and row[0] is not None and abs(row[0] - obj) <= 1e-9 * abs(obj)
              and abs(row[1] - con) <= 1e-9 * abs(con), f"{name}: OPTSUM {row} against ({obj:.12g}, {con:.12g})")
    weights = {}
    for asset, name, w in re.findall(rf"^(A[1-5])\s+(\w+)\s+({VAL})\s*$", printed, re.M):
        weights.setdefault(name, []).append(number(w))
    for name in expected:
        w = weights.get(name)
        check(w is not None and None not in w and np.allclose(w, x, rtol=0, atol=1e-9), f"{name}: weights {w} are the mix")
    check(got.get("clashstd") == (None, None) and weights.get("clashstd") == [None] * 5,
          f"clashstd: no mix meets the rows, its row is missing: {got.get('clashstd')}")
    check(re.search(r"analysis clashstd \(group 0, horizon 1\) was not solved: no weights meet the LINCON= equality "
                    r"rows: R1, R2 and R3 contradict each other", log_lines) is not None,
          "clashstd: the warning names the rows that contradict each other")
    check("the nonlinear bridge failed" not in log_lines, "no target ends on a failed bridge")
    check(re.search(r"^(?:\d+/\d+ )?ERROR", log, re.M) is None, "the log holds no ERROR")
    return report()


if __name__ == "__main__":
    sys.exit(main())
