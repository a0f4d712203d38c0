#!/usr/bin/python3
"""Reference values of tests/e2e/optimisation_unbounded.qor, computed with numpy and scipy.

Three cells over one factor y1 (current value 1), moved by the 80 changes dy of
data/opt_unbounded_changes.csv: D1 = 100 y1, D5 = 100 + 10 |y1 - 1| and D6 = 100, each of current
value 100. A cell's scenario value is its profit or loss over its current value: dy, 0.1 |dy| and 0.
With ALPHA 0.05 the programmes are written in the scenario form (VAR + (1/alpha)/m sum z,
z_s >= -(VAR + r_s x), z >= 0, VAR free, sum x = 1) and solved with linprog(method='highs'):

- unbret (maximum return at an expected shortfall of at most 0.05) and unbes (least expected
  shortfall at a return of at least 0), with D1 in [0, 1], D5 at least 0 and D6 free: both
  unbounded (scipy status 3), so the program must leave their rows missing and say "unbounded";
- slack (maximum return within [0, 1]) at the limit 0.3, which does not bind: the optimum and the
  weights against scipy's, and OptConstraint against the expected shortfall of those weights (the
  mean of the alpha m = 4 worst returns, negated), which lies below 0.3; at the limit 0.001, which
  binds, the optimum against scipy's and OptConstraint at the limit and equal to the expected
  shortfall of the printed weights; at the limit -0.001 the programme is infeasible (scipy status
  2), and the program must say "out of reach".

It also checks the current measures, that the log holds no ERROR, and that the warnings number the
horizon 1 as OPTSUM's SimulationTime does.
Run: python3 tests/reference/optimisation_unbounded_reference.py tests/e2e/optimisation_unbounded.expected
"""
import os
import re
import sys

import numpy as np
from scipy.optimize import linprog

from reference_check import check, failures, number, report

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "e2e", "data", "opt_unbounded_changes.csv")
ALPHA = 0.05
NUM = r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[Ee][-+]?\d+)?"
VAL = rf"(?:{NUM}|\.)"


def shortfall(r, x):
    p = np.sort(r @ x)
    k = int(round(ALPHA * len(r)))
    return -p[:k].mean()


def programme(r, mu, objective, target, bounds):
    """objective 'return': max mu'x at shortfall <= target; 'es': min shortfall at mu'x >= target."""
    n, m = r.shape[1], len(r)
    tail = (1.0 / ALPHA) / m
    a_scen = np.hstack([-r, -np.ones((m, 1)), -np.eye(m)])
    all_bounds = bounds + [(None, None)] + [(0, None)] * m
    a_budget = np.hstack([np.ones(n), [0.0], np.zeros(m)])[None, :]
    es_row = np.hstack([np.zeros(n), [1.0], np.full(m, tail)])
    ret_row = np.hstack([mu, [0.0], np.zeros(m)])
    if objective == "return":
        return linprog(-ret_row, A_ub=np.vstack([a_scen, es_row]), b_ub=np.hstack([np.zeros(m), [target]]),
                       A_eq=a_budget, b_eq=[1.0], bounds=all_bounds, method="highs")
    return linprog(es_row, A_ub=np.vstack([a_scen, -ret_row]), b_ub=np.hstack([np.zeros(m), [-target]]),
                   A_eq=a_budget, b_eq=[1.0], bounds=all_bounds, method="highs")


def main():
    text = open(sys.argv[1]).read()
    log, printed = text[:text.index("--- print")], text[text.index("--- print"):]
    log_lines = " ".join(log.split("\n"))

    dy = np.loadtxt(DATA, skiprows=1)
    r = np.column_stack([dy, 0.1 * np.abs(dy), np.zeros_like(dy)])
    mu = r.mean(axis=0)
    w = np.full(3, 1.0 / 3.0)
    unbounded_box = [(0, 1), (0, None), (None, None)]

    summary = re.findall(rf"^(unbret|unbes|slack)\s+({NUM})\s+({VAL})\s+({VAL})\s+({VAL})\s+({VAL})\s*$", printed, re.M)
    check(len(summary) == 5, f"5 OPTSUM rows expected, found {len(summary)}")
    rows = {(name, float(rhs)): [number(v) for v in vals] for name, rhs, *vals in summary}

    for name, objective, target in (("unbret", "return", 0.05), ("unbes", "es", 0.0)):
        res = programme(r, mu, objective, target, unbounded_box)
        check(res.status == 3, f"{name}: scipy's status {res.status}, not unbounded")
        row = rows.get((name, target))
        check(row is not None and row[1] is None and row[3] is None, f"{name}: its optimum must be missing: {row}")
        check(re.search(rf"Target {target:g} of analysis {name} \(group 0, horizon 1\) was not solved: the linear "
                        r"programme is unbounded", log_lines) is not None, f"{name}: no warning saying unbounded")
        current = (mu @ w, shortfall(r, w)) if objective == "return" else (shortfall(r, w), mu @ w)
        check(row is not None and abs(row[0] - current[0]) <= 1e-9 * abs(current[0]) + 1e-15,
              f"{name}: current objective {row and row[0]} against {current[0]}")
        check(row is not None and abs(row[2] - current[1]) <= 1e-9 * abs(current[1]) + 1e-15,
              f"{name}: current constraint {row and row[2]} against {current[1]}")

    res = programme(r, mu, "return", 0.3, [(0, 1)] * 3)
    check(res.status == 0, f"slack 0.3: scipy's status {res.status}")
    x = res.x[:3]
    row = rows.get(("slack", 0.3))
    check(row is not None and row[1] is not None and abs(row[1] - mu @ x) <= 1e-9 * abs(mu @ x),
          f"slack 0.3: optimum {row and row[1]} against scipy's {mu @ x}")
    reached = shortfall(r, x)
    check(reached < 0.3 - 1e-3, f"slack 0.3: the limit must not bind ({reached})")
    check(row is not None and row[3] is not None and abs(row[3] - reached) <= 1e-9 * abs(reached) + 1e-15,
          f"slack 0.3: OptConstraint {row and row[3]} against the weights' expected shortfall {reached}")

    res = programme(r, mu, "return", -0.001, [(0, 1)] * 3)
    check(res.status == 2, f"slack -0.001: scipy's status {res.status}, not infeasible")
    row = rows.get(("slack", -0.001))
    check(row is not None and row[1] is None and row[3] is None, f"slack -0.001: its optimum must be missing: {row}")
    check(re.search(r"Target -0\.001 of analysis slack \(group 0, horizon 1\) was not solved: the target is out of "
                    r"reach", log_lines) is not None, "slack -0.001: no warning saying out of reach")

    # The weights of slack per cell D1, D5, D6, in target order 0.3, 0.001, -0.001.
    values = re.findall(rf"^(D[156])\s+slack\s+({NUM})\s+({VAL})\s*$", printed, re.M)
    got = {}
    for cell, _, opt in values:
        got.setdefault(cell, []).append(number(opt))
    check(all(len(got.get(c, [])) == 3 for c in ("D1", "D5", "D6")), f"3 OPTVALUE rows of slack per cell: {got}")
    if not failures:
        for i, cell in enumerate(("D1", "D5", "D6")):
            check(abs(got[cell][0] - x[i]) <= 1e-6, f"slack 0.3: weight of {cell} {got[cell][0]} against {x[i]}")
            check(got[cell][2] is None, f"slack -0.001: weight of {cell} must be missing")

        # The limit 0.001 binds: the optimum against scipy's, and OptConstraint is the expected
        # shortfall of the printed weights, at the limit.
        res = programme(r, mu, "return", 0.001, [(0, 1)] * 3)
        check(res.status == 0, f"slack 0.001: scipy's status {res.status}")
        row = rows.get(("slack", 0.001))
        x_bind = np.array([got[c][1] for c in ("D1", "D5", "D6")])
        check(row is not None and abs(row[1] - (-res.fun)) <= 1e-7 * abs(res.fun),
              f"slack 0.001: optimum {row and row[1]} against scipy's {-res.fun}")
        check(row is not None and abs(row[3] - shortfall(r, x_bind)) <= 1e-8 and abs(row[3] - 0.001) <= 1e-8,
              f"slack 0.001: OptConstraint {row and row[3]} against {shortfall(r, x_bind)} and the limit")

    check(re.search(r"^(?:\d+/\d+ )?ERROR", log, re.M) is None, "the log holds no ERROR")
    return report()


if __name__ == "__main__":
    sys.exit(main())
