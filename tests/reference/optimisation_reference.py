#!/usr/bin/python3
"""Reference values of tests/e2e/optimisation_run.qor, computed with numpy and scipy.

Five positions, one per asset A1..A5, are valued qty * a_i; a series simulation moves the five
factors by the 2,000 changes of data/opt_changes.csv (written once from a fixed seed by
`--write-data`). A cell's scenario value in a draw is its P/L over its current value, here
change_i / a_i. The means mu and the covariance S (divisor N) of those returns give:

- minvar (minimum standard deviation at a required return, targets 0.0002 .. 0.0012):
  min x'Sx  s.t.  sum x = 1, mu'x >= t, 0 <= x <= 1;
- maxret (maximum return at a standard-deviation limit, 0.01 and 0.015), with data/opt_bds.csv
  (A5 at most 0.5, A3 at least 0.05: the other side 0 or 1) and data/opt_lin.csv (A1 + A2 >= 0.1):
  max mu'x  s.t.  x'Sx <= t^2, sum x = 1, the bounds and the row.

Both are solved with scipy.optimize.minimize(method='SLSQP') with analytic gradients; weights
below 1.053671212772351e-05 are written as 0. The script reads the e2e's expected output and
checks: the optimal objectives within 1e-6 relative and the achieved constraints, the weights
within 1e-4, the current measures (return and standard deviation of the current weights), the
current and optimal values, the buy and sell amounts, the total cell's weights (sum 1 within the
cut) and that the minimum standard deviation never falls as the target rises.
Run: python3 tests/reference/optimisation_reference.py tests/e2e/optimisation_run.expected
"""
import os
import re
import sys

import numpy as np
from scipy.optimize import minimize

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "e2e", "data")
BASE = np.array([100.0, 50.0, 80.0, 120.0, 60.0])
QTY = np.array([30.0, 40.0, 20.0, 10.0, 25.0])
CUT = 1.053671212772351e-05


def write_data():
    rng = np.random.default_rng(20261212)
    mu = np.array([0.0001, 0.0004, 0.0007, 0.0010, 0.0015])
    sd = np.array([0.006, 0.009, 0.012, 0.015, 0.020])
    corr = np.array([[1, .3, .2, .1, 0], [.3, 1, .3, .2, .1], [.2, .3, 1, .3, .2], [.1, .2, .3, 1, .3],
                     [0, .1, .2, .3, 1]])
    r = rng.multivariate_normal(mu, corr * np.outer(sd, sd), size=2000)
    with open(os.path.join(DATA, "opt_changes.csv"), "w") as f:
        f.write("a1,a2,a3,a4,a5\n")
        for row in r * BASE:
            f.write(",".join(repr(float(x)) for x in row) + "\n")


def returns():
    changes = np.loadtxt(os.path.join(DATA, "opt_changes.csv"), delimiter=",", skiprows=1)
    return changes / BASE


def solve(objective, gradient, constraints, bounds):
    best = None
    for start in (np.full(5, 0.2), np.array([0.1, 0.1, 0.3, 0.2, 0.3])):
        res = minimize(objective, start, jac=gradient, method="SLSQP", bounds=bounds, constraints=constraints,
                       options={"ftol": 1e-15, "maxiter": 1000})
        assert res.success, res.message
        if best is None or res.fun < best.fun:
            best = res
    return best.x


def cut(x):
    return np.where(np.abs(x) < CUT, 0.0, x)


def expected_results(r):
    mu = r.mean(axis=0)
    dev = r - mu
    s = dev.T @ dev / len(r)
    budget = {"type": "eq", "fun": lambda x: x.sum() - 1.0, "jac": lambda x: np.ones(5)}
    results = {}
    rows = []
    for t in (0.0002, 0.0004, 0.0006, 0.0008, 0.001, 0.0012):
        ret = {"type": "ineq", "fun": lambda x, t=t: mu @ x - t, "jac": lambda x: mu}
        x = solve(lambda x: x @ s @ x, lambda x: 2 * s @ x, [budget, ret], [(0, 1)] * 5)
        rows.append((t, np.sqrt(x @ s @ x), mu @ x, cut(x)))
    results["minvar"] = rows
    rows = []
    bounds = [(0, 1), (0, 1), (0.05, 1), (0, 1), (0, 0.5)]
    lincon = {"type": "ineq", "fun": lambda x: x[0] + x[1] - 0.1, "jac": lambda x: np.array([1, 1, 0, 0, 0.0])}
    for t in (0.01, 0.015):
        risk = {"type": "ineq", "fun": lambda x, t=t: t * t - x @ s @ x, "jac": lambda x: -2 * s @ x}
        x = solve(lambda x: -(mu @ x), lambda x: -mu, [budget, lincon, risk], bounds)
        rows.append((t, mu @ x, np.sqrt(x @ s @ x), cut(x)))
    results["maxret"] = rows
    return mu, s, results


NUM = r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[Ee][-+]?\d+)?"


def read_expected(path):
    text = open(path).read()
    summary = re.findall(rf"^(minvar|maxret)\s+({NUM})\s+({NUM})\s+({NUM})\s+({NUM})\s+({NUM})\s*$", text, re.M)
    values = re.findall(rf"^(A\d|\+)\s+(minvar|maxret)\s+({NUM})\s+({NUM})\s+({NUM})\s+({NUM})\s*$", text, re.M)
    amounts = re.findall(rf"^\s*({NUM})\s+({NUM})\s*$", text, re.M)
    names = re.findall(r"^(minvar|maxret)\s+(Standard Deviation|Return)\s+(Return|Standard Deviation)\s+(\d+)\s*$",
                       text, re.M)
    return summary, values, amounts, names


def close(a, b, rel=0.0, ab=0.0):
    return abs(a - b) <= max(rel * abs(b), ab)


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--write-data":
        write_data()
        return 0
    mu, s, results = expected_results(returns())
    summary, values, amounts, names = read_expected(sys.argv[1])
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    current = BASE * QTY
    total = current.sum()
    w = current / total
    cur_ret, cur_std = mu @ w, np.sqrt(w @ s @ w)
    check(len(summary) == 8, f"8 OPTSUM rows expected, found {len(summary)}")
    check(names.count(("minvar", "Standard Deviation", "Return", "5")) == 6 and
          names.count(("maxret", "Return", "Standard Deviation", "5")) == 2, "objective and constraint names")
    seen = {"minvar": 0, "maxret": 0}
    for name, rhs, cur_obj, opt_obj, cur_con, opt_con in summary:
        t, obj, con, _ = results[name][seen[name]]
        seen[name] += 1
        rhs, cur_obj, opt_obj, cur_con, opt_con = map(float, (rhs, cur_obj, opt_obj, cur_con, opt_con))
        check(close(rhs, t, 1e-12), f"{name} target {rhs}")
        check(close(opt_obj, obj, 1e-6), f"{name} t={t}: objective {opt_obj} against {obj}")
        check(close(opt_con, con, 1e-4, 1e-9), f"{name} t={t}: constraint {opt_con} against {con}")
        mine = (cur_std, cur_ret) if name == "minvar" else (cur_ret, cur_std)
        check(close(cur_obj, mine[0], 1e-9) and close(cur_con, mine[1], 1e-9), f"{name}: current measures")
    stds = [float(row[3]) for row in summary if row[0] == "minvar"]
    check(all(a <= b for a, b in zip(stds, stds[1:])), "minimum standard deviation falls as the target rises")

    check(len(values) == 48 and len(amounts) >= 48, f"48 OPTVALUE rows expected, found {len(values)}")
    k = {}
    totals = {}
    for (cell, name, cur_w, opt_w, cur_v, opt_v), (buy, sell) in zip(values, amounts[-48:]):
        cur_w, opt_w, cur_v, opt_v, buy, sell = map(float, (cur_w, opt_w, cur_v, opt_v, buy, sell))
        i = k.get((cell, name), 0)
        k[(cell, name)] = i + 1
        if cell == "+":
            totals.setdefault(name, []).append(opt_w)
            check(close(cur_w, 1.0, 1e-12) and close(cur_v, total, 1e-12), f"total cell current {cur_w} {cur_v}")
            continue
        c = int(cell[1]) - 1
        x = results[name][i][3][c]
        check(close(cur_w, w[c], 1e-12) and close(cur_v, current[c], 1e-12), f"{cell} {name}: current weight")
        check(close(opt_w, x, 0, 1e-4), f"{cell} {name} #{i}: weight {opt_w} against {x}")
        check(close(opt_v, opt_w * total, 1e-12, 1e-9), f"{cell} {name}: optimal value")
        d = cur_v - total * opt_w
        check(close(buy, max(-d, 0.0), 1e-9, 1e-6) and close(sell, max(d, 0.0), 1e-9, 1e-6),
              f"{cell} {name} #{i}: buy {buy} sell {sell} against d = {d}")
    for name, sums in totals.items():
        check(all(abs(x - 1.0) < 1e-4 for x in sums), f"{name}: total weights {sums}")
    if failures:
        print("\n".join(failures))
        return 1
    print("optimisation_run: OPTSUM and OPTVALUE agree with SLSQP")
    return 0


if __name__ == "__main__":
    sys.exit(main())
