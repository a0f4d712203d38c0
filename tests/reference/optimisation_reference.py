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
  max mu'x  s.t.  x'Sx <= t^2, sum x = 1, the bounds and the row; tight the same at 0.001 (below
  the least standard deviation, so unsolved) and 0.01, without bounds data set and row.

Both are solved with scipy.optimize.minimize(method='SLSQP') with analytic gradients. When the
program also holds the programmes (mines: minimum expected shortfall at return targets; maxres:
maximum return at expected-shortfall limits; ALPHA 0.05) they are solved with
linprog(method='highs') in the scenario form: VAR + (1/alpha)/N sum z, z_s >= -(VAR + r_s x),
z >= 0, VAR free; a target no weight mix reaches (return 0.002 above every mean, shortfall 0.001
below the least) and a standard-deviation limit below the least (tight, 0.001) leave a row of
missing values. Weights below 1.053671212772351e-05 are written as 0. The script reads the e2e's expected output and
checks: the optimal objectives within 1e-6 relative and the achieved constraints, the weights
within 1e-4, the current measures (return and standard deviation of the current weights), the
current and optimal values, the buy and sell amounts, the total cell's weights (sum 1 within the
cut), that the minimum standard deviation never falls as the target rises, and that each
analysis's efficient frontier is drawn with a point per target.
Run: python3 tests/reference/optimisation_reference.py tests/e2e/optimisation_run.expected
"""
import os
import re
import sys

import numpy as np
from scipy.optimize import linprog, minimize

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
    # tight: the same without bounds data set and constraint; no weight mix reaches 0.001.
    risk = {"type": "ineq", "fun": lambda x: 0.01 ** 2 - x @ s @ x, "jac": lambda x: -2 * s @ x}
    x = solve(lambda x: -(mu @ x), lambda x: -mu, [budget, risk], [(0, 1)] * 5)
    results["tight"] = [(0.001, None, None, None), (0.01, mu @ x, np.sqrt(x @ s @ x), cut(x))]
    n, m, alpha = 5, len(r), 0.05
    tail = (1.0 / alpha) / m
    # Columns: x (5), VAR, z (m). Scenario rows: -r_s x - VAR - z_s <= 0.
    a_scen = np.hstack([-r, -np.ones((m, 1)), -np.eye(m)])
    bounds = [(0, 1)] * n + [(None, None)] + [(0, None)] * m
    a_budget = np.hstack([np.ones(n), [0.0], np.zeros(m)])[None, :]
    es_row = np.hstack([np.zeros(n), [1.0], np.full(m, tail)])
    ret_row = np.hstack([mu, [0.0], np.zeros(m)])
    rows = []
    for t in (0.0004, 0.0008, 0.002):
        res = linprog(es_row, A_ub=np.vstack([a_scen, -ret_row]), b_ub=np.hstack([np.zeros(m), [-t]]),
                      A_eq=a_budget, b_eq=[1.0], bounds=bounds, method="highs")
        rows.append((t, res.fun, mu @ res.x[:n], cut(res.x[:n])) if res.status == 0 else (t, None, None, None))
    results["mines"] = rows
    rows = []
    for t in (0.02, 0.03, 0.001):
        res = linprog(-ret_row, A_ub=np.vstack([a_scen, es_row]), b_ub=np.hstack([np.zeros(m), [t]]),
                      A_eq=a_budget, b_eq=[1.0], bounds=bounds, method="highs")
        rows.append((t, -res.fun, es_row @ res.x, cut(res.x[:n])) if res.status == 0 else (t, None, None, None))
    results["maxres"] = rows
    return mu, s, results


NUM = r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[Ee][-+]?\d+)?"
ANALYSES = "minvar|maxret|mines|maxres|tight"
# Objective and constraint of each analysis; the current measures in that order.
MEASURES = {"minvar": ("Standard Deviation", "Return"), "maxret": ("Return", "Standard Deviation"),
            "mines": ("Expected Shortfall", "Return"), "maxres": ("Return", "Expected Shortfall"),
            "tight": ("Return", "Standard Deviation")}


def read_expected(path):
    text = open(path).read()
    value = rf"({NUM}|\.)"
    summary = re.findall(rf"^({ANALYSES})\s+({NUM})\s+{value}\s+{value}\s+{value}\s+{value}\s*$", text, re.M)
    values = re.findall(rf"^(A\d|\+)\s+({ANALYSES})\s+{value}\s+{value}\s+{value}\s+{value}\s*$", text, re.M)
    amounts = re.findall(rf"^\s*{value}\s+{value}\s*$", text, re.M)
    measure = r"(Standard Deviation|Return|Expected Shortfall)"
    names = re.findall(rf"^({ANALYSES})\s+{measure}\s+{measure}\s+(\d+)\s*$", text, re.M)
    return summary, values, amounts, names


def close(a, b, rel=0.0, ab=0.0):
    return abs(a - b) <= max(rel * abs(b), ab)


def number(text):
    return None if text == "." else float(text)


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--write-data":
        write_data()
        return 0
    r = returns()
    mu, s, results = expected_results(r)
    summary, values, amounts, names = read_expected(sys.argv[1])
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    current = BASE * QTY
    total = current.sum()
    w = current / total
    # The current portfolio's measures: expected shortfall in the programme's form, the mean of the
    # alpha N = 100 smallest portfolio values, negated.
    measure = {"Return": mu @ w, "Standard Deviation": np.sqrt(w @ s @ w),
               "Expected Shortfall": -np.sort(r @ w)[:100].mean()}
    present = sorted({row[0] for row in summary})
    rows_wanted = sum(len(results[name]) for name in present)
    check(len(summary) == rows_wanted, f"{rows_wanted} OPTSUM rows expected, found {len(summary)}")
    for name in present:
        objective, constraint = MEASURES[name]
        check(names.count((name, objective, constraint, "5")) == len(results[name]), f"{name}: names")
    seen = {}
    for name, rhs, cur_obj, opt_obj, cur_con, opt_con in summary:
        i = seen.get(name, 0)
        seen[name] = i + 1
        t, obj, con, _ = results[name][i]
        linear = name in ("mines", "maxres")
        rel = 1e-7 if linear else 1e-6
        rhs, cur_obj, opt_obj, cur_con, opt_con = map(number, (rhs, cur_obj, opt_obj, cur_con, opt_con))
        check(close(rhs, t, 1e-12), f"{name} target {rhs}")
        if obj is None:
            check(opt_obj is None and opt_con is None, f"{name} t={t}: an unsolved target's row is missing")
        else:
            check(opt_obj is not None and close(opt_obj, obj, rel), f"{name} t={t}: objective {opt_obj} against {obj}")
            check(opt_con is not None and close(opt_con, con, 1e-4, 1e-9),
                  f"{name} t={t}: constraint {opt_con} against {con}")
        objective, constraint = MEASURES[name]
        check(close(cur_obj, measure[objective], 1e-9) and close(cur_con, measure[constraint], 1e-9),
              f"{name}: current measures {cur_obj} {cur_con}")
    stds = [float(row[3]) for row in summary if row[0] == "minvar"]
    check(all(a <= b for a, b in zip(stds, stds[1:])), "minimum standard deviation falls as the target rises")

    cells_wanted = 6 * rows_wanted
    check(len(values) == cells_wanted and len(amounts) >= cells_wanted,
          f"{cells_wanted} OPTVALUE rows expected, found {len(values)}")
    k = {}
    totals = {}
    for (cell, name, cur_w, opt_w, cur_v, opt_v), (buy, sell) in zip(values, amounts[-cells_wanted:]):
        cur_w, opt_w, cur_v, opt_v, buy, sell = map(number, (cur_w, opt_w, cur_v, opt_v, buy, sell))
        i = k.get((cell, name), 0)
        k[(cell, name)] = i + 1
        solution = results[name][i][3]
        if cell == "+":
            check(close(cur_w, 1.0, 1e-12) and close(cur_v, total, 1e-12), f"total cell current {cur_w} {cur_v}")
            if solution is None:
                check(opt_w is None, f"{name} #{i}: total of an unsolved target")
            else:
                check(abs(opt_w - 1.0) < 1e-4, f"{name} #{i}: total weight {opt_w}")
            continue
        c = int(cell[1]) - 1
        check(close(cur_w, w[c], 1e-12) and close(cur_v, current[c], 1e-12), f"{cell} {name}: current weight")
        if solution is None:
            check(opt_w is None and buy is None and sell is None, f"{cell} {name} #{i}: unsolved weight")
            continue
        tolerance = 1e-6 if name in ("mines", "maxres") else 1e-4
        check(close(opt_w, solution[c], 0, tolerance), f"{cell} {name} #{i}: weight {opt_w} against {solution[c]}")
        check(close(opt_v, opt_w * total, 1e-12, 1e-9), f"{cell} {name}: optimal value")
        d = cur_v - total * opt_w
        check(close(buy, max(-d, 0.0), 1e-9, 1e-6) and close(sell, max(d, 0.0), 1e-9, 1e-6),
              f"{cell} {name} #{i}: buy {buy} sell {sell} against d = {d}")
    # Under GRAPHICS: one frontier per analysis, a point per target (its date, objective, constraint).
    text = open(sys.argv[1]).read()
    for name in present:
        block = re.search(rf"^Efficient Frontier \(AnalysisName: {name} SimulationCase: 0\)\n(?:.*\n){{4}}((?:\s+16MAR2021 .*\n)+)",
                          text, re.M)
        check(block is not None and block.group(1).count("\n") == len(results[name]), f"{name}: frontier points")
    if failures:
        print("\n".join(failures))
        return 1
    print("optimisation: OPTSUM and OPTVALUE of", ", ".join(present), "agree with scipy")
    return 0


if __name__ == "__main__":
    sys.exit(main())
