#!/usr/bin/python3
"""Reference values of tests/e2e/optimisation_model_draws.qor, computed with numpy and scipy.

The program optimises three positions (prices PA, PB, PC of current values 95, 98 and 97, one
decision cell each) over a model Monte Carlo simulation of 200 replications five steps ahead. It
prints the 200 states the optimisation drew (StateNumber, pa, pb, pc) and that they equal the
simulation's own. A cell's scenario value is its return, (value - current value) / current value;
with the means mu and the covariance S (divisor N) of those returns and ALPHA 0.05:

- oes, minimum expected shortfall at return targets t: linprog(method='highs') in the scenario
  form VAR + (1/alpha)/N sum z, z_s >= -(VAR + r_s x), z >= 0, VAR free, mu'x >= t, sum x = 1,
  0 <= x <= 1;
- omr, maximum return at expected-shortfall limits t: the same rows with VAR + (1/alpha)/N sum z
  <= t and the objective mu'x;
- osd, minimum standard deviation at return targets t: SLSQP on x'Sx with mu'x >= t, sum x = 1,
  0 <= x <= 1.

The script reads the e2e's expected output and checks: every optimal objective against scipy's
(1e-7 relative for the programmes, 1e-6 for SLSQP), the constraint reached, the current
measures of the current weights (expected shortfall as the mean of the alpha N = 10 worst
returns, negated), the printed optimal weights (they sum to 1, lie in [0, 1], reach the target and
give the optimal objective when evaluated here), and that the optimisation's states are the
simulation's.
Run: python3 tests/reference/optimisation_model_draws_reference.py tests/e2e/optimisation_model_draws.expected
"""
import re
import sys

import numpy as np
from scipy.optimize import linprog, minimize

ALPHA = 0.05
NUM = r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[Ee][-+]?\d+)?"
TARGETS = {"oes": (0.015, 0.016), "omr": (0.019, 0.0195), "osd": (0.014, 0.016)}


def read_expected(path):
    text = open(path).read()
    print_part = text[text.index("--- print"):]
    summary = re.findall(rf"^(oes|omr|osd)\s+(?:Expected Shortfall|Return|Standard Deviation)\s+"
                         rf"(?:Expected Shortfall|Return|Standard Deviation)\s+({NUM})\s+({NUM})\s+({NUM})\s+({NUM})\s*$",
                         print_part, re.M)
    block = print_part[print_part.index("OptConstraint"):]
    reached = re.findall(rf"^\s*({NUM})\s*$", block, re.M)[:len(summary)]
    values = re.findall(rf"^([ABC])\s+(oes|omr|osd)\s+({NUM})\s+({NUM})\s+({NUM})\s*$", print_part, re.M)
    same = re.search(r"pairs\s+equal\s*\n\s*(\d+)\s+(\d+)", print_part)
    draws = re.findall(rf"^\s*(\d+)\s+({NUM})\s+({NUM})\s+({NUM})\s*$", print_part[print_part.index("WORK.OESDRAWS"):],
                       re.M)
    return summary, [float(x) for x in reached], values, same, draws


def shortfall(r, x):
    """Expected shortfall of the weights x in the programme's form: the mean of the alpha N worst
    portfolio returns, negated (alpha N is a whole number here)."""
    p = np.sort(r @ x)
    k = int(round(ALPHA * len(r)))
    return -p[:k].mean()


def programmes(r, mu):
    n, m = r.shape[1], len(r)
    tail = (1.0 / ALPHA) / m
    a_scen = np.hstack([-r, -np.ones((m, 1)), -np.eye(m)])
    bounds = [(0, 1)] * n + [(None, None)] + [(0, None)] * m
    a_budget = np.hstack([np.ones(n), [0.0], np.zeros(m)])[None, :]
    es_row = np.hstack([np.zeros(n), [1.0], np.full(m, tail)])
    ret_row = np.hstack([mu, [0.0], np.zeros(m)])
    out = {"oes": [], "omr": []}
    for t in TARGETS["oes"]:
        res = linprog(es_row, A_ub=np.vstack([a_scen, -ret_row]), b_ub=np.hstack([np.zeros(m), [-t]]),
                      A_eq=a_budget, b_eq=[1.0], bounds=bounds, method="highs")
        assert res.status == 0, res.message
        out["oes"].append((t, res.fun, mu @ res.x[:n]))
    for t in TARGETS["omr"]:
        res = linprog(-ret_row, A_ub=np.vstack([a_scen, es_row]), b_ub=np.hstack([np.zeros(m), [t]]),
                      A_eq=a_budget, b_eq=[1.0], bounds=bounds, method="highs")
        assert res.status == 0, res.message
        out["omr"].append((t, -res.fun, es_row @ res.x))
    return out


def minimum_deviation(mu, s):
    n = len(mu)
    budget = {"type": "eq", "fun": lambda x: x.sum() - 1.0, "jac": lambda x: np.ones(n)}
    rows = []
    for t in TARGETS["osd"]:
        ret = {"type": "ineq", "fun": lambda x, t=t: mu @ x - t, "jac": lambda x: mu}
        best = None
        for start in (np.full(n, 1.0 / n), np.array([0.6, 0.2, 0.2])):
            res = minimize(lambda x: x @ s @ x, start, jac=lambda x: 2 * s @ x, method="SLSQP",
                           bounds=[(0, 1)] * n, constraints=[budget, ret], options={"ftol": 1e-15, "maxiter": 1000})
            assert res.success, res.message
            if best is None or res.fun < best.fun:
                best = res
        rows.append((t, np.sqrt(best.fun), mu @ best.x))
    return rows


def close(a, b, rel=0.0, ab=0.0):
    return abs(a - b) <= max(rel * abs(b), ab)


def main():
    summary, reached, values, same, draws = read_expected(sys.argv[1])
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    check(len(draws) == 200, f"200 states of oes expected, found {len(draws)}")
    check(same is not None and same.group(1) == "200" and same.group(2) == "200",
          "the optimisation's 200 states are the simulation's")
    current = {}
    for asset, _, cur, _, _ in values:
        current[asset] = float(cur)
    base = np.array([current.get("A", 95.0), current.get("B", 98.0), current.get("C", 97.0)])
    check(np.allclose(base, [95.0, 98.0, 97.0]), f"current values {base}")
    prices = np.array([[float(a), float(b), float(c)] for _, a, b, c in draws])
    r = (prices - base) / np.abs(base)
    mu = r.mean(axis=0)
    dev = r - mu
    s = dev.T @ dev / len(r)
    w = base / base.sum()
    solved = programmes(r, mu)
    solved["osd"] = minimum_deviation(mu, s)
    measure = {"Return": mu @ w, "Standard Deviation": np.sqrt(w @ s @ w), "Expected Shortfall": shortfall(r, w)}
    names = {"oes": ("Expected Shortfall", "Return"), "omr": ("Return", "Expected Shortfall"),
             "osd": ("Standard Deviation", "Return")}

    check(len(summary) == 6 and len(reached) == 6, f"6 OPTSUM rows expected, found {len(summary)}")
    seen = {}
    for (name, rhs, cur_obj, opt_obj, cur_con), con in zip(summary, reached):
        i = seen.get(name, 0)
        seen[name] = i + 1
        t, obj, achieved = solved[name][i]
        rel = 1e-6 if name == "osd" else 1e-7
        check(close(float(rhs), t, 1e-12), f"{name} target {rhs}")
        check(close(float(opt_obj), obj, rel), f"{name} t={t}: optimum {opt_obj} against scipy's {obj}")
        check(close(con, achieved, 1e-4, 1e-9), f"{name} t={t}: constraint {con} against {achieved}")
        objective, constraint = names[name]
        check(close(float(cur_obj), measure[objective], 1e-9), f"{name}: current {objective} {cur_obj}")
        check(close(float(cur_con), measure[constraint], 1e-9), f"{name}: current {constraint} {cur_con}")

    # The printed weights, per analysis and target in cell order A, B, C: feasible and optimal.
    weights = {}
    for asset, name, _, cur_weight, opt_weight in values:
        weights.setdefault(name, {}).setdefault(asset, []).append(float(opt_weight))
        check(close(float(cur_weight), w["ABC".index(asset)], 1e-12), f"{name} {asset}: current weight")
    for name, rows in solved.items():
        for k, (t, obj, _) in enumerate(rows):
            x = np.array([weights[name][a][k] for a in "ABC"])
            check(abs(x.sum() - 1.0) < 1e-4 and (x >= -1e-9).all() and (x <= 1 + 1e-9).all(),
                  f"{name} t={t}: weights {x} are no mix")
            if name == "oes":
                check(mu @ x >= t - 1e-6 and close(shortfall(r, x), obj, 1e-4), f"oes t={t}: weights {x}")
            elif name == "omr":
                check(shortfall(r, x) <= t + 1e-6 and close(mu @ x, obj, 1e-4), f"omr t={t}: weights {x}")
            else:
                check(mu @ x >= t - 1e-6 and close(np.sqrt(x @ s @ x), obj, 1e-4), f"osd t={t}: weights {x}")

    for f in failures:
        print("FAIL:", f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
