#!/usr/bin/env python3
"""Runs tests/e2e/optimisation_liability.qor through qor in a fresh directory and checks, with numpy
and scipy, an optimisation over a balance sheet whose liabilities are a cell of negative value:

- the scenario matrix from the run's own draws (SIMSTATE x1, x2, x3): each desk's P/L over its own
  signed value, EQ (10 x1^2 - 1000) / 1000, BOND (50 x2 - 500) / 500, CRED (3 x3^2 - 300) / 300,
  LIAB (-60 x2 - 20 x3 + 800) / -800; the current weights (1, 0.5, 0.3, -0.8) are the values
  over the book's 1,000, so R w is the book's P/L over 1,000;
- the current measures of OPTSUM are the book's: the return SIMSTAT's mean P/L of the total cell
  over its MtM, the value at risk SIMSTAT's VaR over the MtM, the standard deviation numpy's (divisor
  N) of the book's P/L over 1,000, the expected shortfall that of the programme for fixed weights;
- the optima with the liabilities fixed at -0.8 and each asset in [0, 1]: minimum standard
  deviation at return targets and maximum return at standard-deviation limits (SLSQP), minimum
  expected shortfall at return targets and maximum return at shortfall limits (linprog, the
  scenario form), minimum value at risk at return targets by the dropping programmes (linprog, the
  same iteration: drop the draws below the quantile at VAROPTDROP alpha, alpha then
  1 - (1 - a0) / (1 - a0 (1 - (1 - d)^i)), the best threshold kept); objective, achieved constraint
  and weights;
- the nonlinear search of the value at risk (BRUTEVAROPT): weights that keep the liabilities and
  the budget, a return that meets the target, and an objective that is the value at risk of its
  weights.

Usage: optimisation_liability_reference.py QOR E2E_DIR"""
import math
import os
import sys

import numpy as np
from scipy.optimize import linprog, minimize

from optimisation_common import draws, number, optimal_weights, optsum_rows, quantile
from reference_check import check, checked_run, close, csv_rows

DESKS = ("EQ", "BOND", "CRED", "LIAB")
BOOK = 1000.0
CURRENT = np.array([1000.0, 500.0, 300.0, -800.0]) / BOOK
BOUNDS = [(0.0, 1.0), (0.0, 1.0), (0.0, 1.0), (-0.8, -0.8)]
ALPHA, DROP = 0.05, 0.5
CUT = 1.053671212772351e-05


def scenario_matrix(x):
    x1, x2, x3 = x[:, 0], x[:, 1], x[:, 2]
    values = np.column_stack([10 * x1 ** 2, 50 * x2, 3 * x3 ** 2, -60 * x2 - 20 * x3])
    base = np.array([1000.0, 500.0, 300.0, -800.0])
    return (values - base) / base, values.sum(axis=1) - BOOK


def shortfall(values, alpha=ALPHA):
    v = np.sort(values)
    k = alpha * len(v)
    whole = math.floor(k + 1e-9)
    total = v[:whole].sum() + (k - whole) * (v[whole] if k - whole > 1e-9 else 0.0)
    return -total / k


def cut(x):
    return np.where(np.abs(x) < CUT, 0.0, x)


def slsqp(objective, gradient, constraints):
    best = None
    for start in (np.array([0.6, 0.6, 0.6, -0.8]), np.array([1.0, 0.8, 0.0, -0.8]), np.array([0.3, 1.0, 0.5, -0.8])):
        res = minimize(objective, start, jac=gradient, method="SLSQP", bounds=BOUNDS, constraints=constraints,
                       options={"ftol": 1e-15, "maxiter": 1000})
        if res.success and (best is None or res.fun < best.fun):
            best = res
    return best


class Programme:
    """The shortfall programme over the draws kept: columns x (4), VAR, z (one per draw kept) and,
    for the value at risk, GAMMA with the rows r_s x >= GAMMA of the draws kept and <= of the ones
    dropped since the start."""

    def __init__(self, R, mu):
        self.R, self.mu, self.n = R, mu, R.shape[1]

    def solve(self, objective, target, alpha, kept, dropped=None):
        R, n = self.R[kept], self.n
        m = len(R)
        gamma = dropped is not None
        width = n + 1 + m + (1 if gamma else 0)
        tail = (1.0 / alpha) / m
        es_row = np.zeros(width)
        es_row[n], es_row[n + 1:n + 1 + m] = 1.0, tail
        ret_row = np.zeros(width)
        ret_row[:n] = self.mu
        scen = np.zeros((m, width))
        scen[:, :n], scen[:, n], scen[:, n + 1:n + 1 + m] = -R, -1.0, -np.eye(m)
        a_ub, b_ub = [scen], [np.zeros(m)]
        if gamma:
            considered = np.flatnonzero(kept | dropped)
            rows = np.zeros((len(considered), width))
            for k, s in enumerate(considered):
                sign = 1.0 if dropped[s] else -1.0   # dropped: r_s x - GAMMA <= 0; kept: >= 0
                rows[k, :n], rows[k, -1] = sign * self.R[s], -sign
            a_ub.append(rows)
            b_ub.append(np.zeros(len(considered)))
        budget = np.zeros((1, width))
        budget[0, :n] = 1.0
        bounds = BOUNDS + [(None, None)] + [(0, None)] * m + ([(None, None)] if gamma else [])
        if objective == "return":
            res = linprog(-ret_row, A_ub=np.vstack(a_ub + [es_row]), b_ub=np.hstack(b_ub + [[target]]),
                          A_eq=budget, b_eq=[1.0], bounds=bounds, method="highs")
            return (None if res.status else (-res.fun, es_row @ res.x, res.x))
        res = linprog(es_row, A_ub=np.vstack(a_ub + [-ret_row]), b_ub=np.hstack(b_ub + [[-target]]),
                      A_eq=budget, b_eq=[1.0], bounds=bounds, method="highs")
        return None if res.status else (res.fun, ret_row @ res.x, res.x)

    def value_at_risk(self, target):
        N = len(self.R)
        kept, dropped = np.ones(N, bool), np.zeros(N, bool)
        alpha, best = ALPHA, None
        for i in range(1, 200):
            got = self.solve("risk", target, alpha, kept, dropped)
            if got is None:
                return None
            x = got[2]
            if best is None or x[self.n] < best[0]:
                best = (x[self.n], got[1], x[:self.n].copy())
            values = self.R[kept] @ x[:self.n]
            q = quantile(values, DROP * alpha)
            below = np.flatnonzero(kept)[values < q]
            if len(below) == 0:
                break
            nxt = 1.0 - (1.0 - ALPHA) / (1.0 - ALPHA * (1.0 - (1.0 - DROP) ** i))
            if not nxt > 0:
                break
            alpha = nxt
            kept[below], dropped[below] = False, True
        # The objective written is the value at risk of the weights written (the least threshold
        # may lie below it), and the return reached is theirs.
        if best is not None:
            x = np.where(np.abs(best[2]) < 1.053671212772351e-05, 0.0, best[2])
            best = (-quantile(self.R @ x, ALPHA), self.R.mean(axis=0) @ x, best[2])
        return best


def weights(scratch, run, analysis, k):
    return optimal_weights(os.path.join(scratch, f"{run}_optvalue.csv"), DESKS, k, analysis)


def checks(code, work):
    check(code == 0, f"the program ran (exit code {code})")
    scratch = os.path.join(work, "data", "scratch")
    x = draws(scratch)
    R, book_pl = scenario_matrix(x)
    check(R.shape == (490, 4), f"490 draws of four desks ({R.shape})")
    for other in ("ostd", "ovar", "oes", "oret", "ores"):
        mine = draws(scratch, other)
        check(len(mine) == 0 or np.array_equal(mine, x), f"{other}: its draws are the simulation's ({len(mine)})")
    check(np.allclose(R @ CURRENT, book_pl / BOOK, rtol=0, atol=1e-12),
          "the current weights times the scenario values are the book's P/L over its value")
    total = [r for r in csv_rows(os.path.join(scratch, "simstat.csv")) if r["desk"].strip() in ("", "+")][0]
    mtm, mean, var = number(total["MtM"]), number(total["Mean"]), number(total["VaR"])
    check(close(mtm, BOOK, 1e-12), f"the book's MtM {mtm} is 1,000")
    check(close(mean, book_pl.mean(), 1e-9), f"SIMSTAT's mean P/L {mean} is numpy's ({book_pl.mean():.12g})")
    mu = R.mean(axis=0)
    dev = R - mu
    S = dev.T @ dev / len(R)
    p = R @ CURRENT
    current = {"Return": mean / mtm, "Standard Deviation": p.std(), "At Risk Value": var / mtm,
               "Expected Shortfall": shortfall(p)}
    check(close(current["At Risk Value"], -quantile(p, ALPHA), 1e-9),
          f"SIMSTAT's VaR over the MtM {current['At Risk Value']:.12g} is the book's ({-quantile(p, ALPHA):.12g})")
    optsum = csv_rows(os.path.join(scratch, "lp_optsum.csv"))
    programme = Programme(R, mu)
    budget = {"type": "eq", "fun": lambda w: w.sum() - 1.0, "jac": lambda w: np.ones(4)}
    seen = {}
    for name, k, row in optsum_rows(optsum, current, seen):
        t = number(row["ConstraintRHS"])
        if name == "ostd":
            ret = {"type": "ineq", "fun": lambda w, t=t: mu @ w - t, "jac": lambda w: mu}
            res = slsqp(lambda w: w @ S @ w, lambda w: 2 * S @ w, [budget, ret])
            want = (math.sqrt(res.fun), mu @ res.x, res.x)
        elif name == "oret":
            risk = {"type": "ineq", "fun": lambda w, t=t: t * t - w @ S @ w, "jac": lambda w: -2 * S @ w}
            res = slsqp(lambda w: -(mu @ w), lambda w: -mu, [budget, risk])
            want = (mu @ res.x, math.sqrt(res.x @ S @ res.x), res.x)
        elif name == "oes":
            got = programme.solve("risk", t, ALPHA, np.ones(len(R), bool))
            want = (got[0], got[1], got[2][:4])
        elif name == "ores":
            got = programme.solve("return", t, ALPHA, np.ones(len(R), bool))
            want = (got[0], got[1], got[2][:4])
        else:
            want = programme.value_at_risk(t)
        x_run = weights(scratch, "lp", name, k)
        opt, achieved = number(row["OptObjective"]), number(row["OptConstraint"])
        check(opt is not None and close(opt, want[0], 1e-6) and close(achieved, want[1], 1e-6),
              f"{name} at {t}: optimum {opt} and constraint {achieved} are scipy's ({want[0]:.10g}, {want[1]:.10g})")
        check(np.allclose(x_run, cut(want[2]), rtol=0, atol=1e-4),
              f"{name} at {t}: weights {x_run} are scipy's {np.round(want[2], 6)}")
    check(sorted(seen) == ["oes", "ores", "oret", "ostd", "ovar"], f"every optimisation wrote its rows ({sorted(seen)})")
    for k, row in enumerate(csv_rows(os.path.join(scratch, "brute_optsum.csv"))):
        t, opt = number(row["ConstraintRHS"]), number(row["OptObjective"])
        check(close(number(row["CurObjective"]), current["At Risk Value"], 1e-9),
              f"brute: current value at risk {row['CurObjective']} is the book's")
        x_run = weights(scratch, "brute", "ovar", k)
        check(abs(x_run.sum() - 1) <= 1e-6 and x_run[3] == -0.8 and x_run[:3].min() >= 0,
              f"brute at {t}: weights {x_run} keep the budget and the liabilities")
        check(mu @ x_run >= t - 1e-7, f"brute at {t}: return {mu @ x_run:.10g} meets the target")
        check(opt is not None and close(opt, -quantile(R @ x_run, ALPHA), 1e-7),
              f"brute at {t}: optimum {opt} is the value at risk of its weights ({-quantile(R @ x_run, ALPHA):.10g})")


if __name__ == "__main__":
    sys.exit(checked_run(sys.argv[1], sys.argv[2], "optimisation_liability.qor", checks))
