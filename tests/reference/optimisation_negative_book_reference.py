#!/usr/bin/env python3
"""Runs tests/e2e/optimisation_negative_book.qor through qor in a fresh directory and checks, with
numpy and scipy, an optimisation over a book of negative total value (assets 60 and 40, liabilities
-300, a book of -200):

- the scenario matrix from the run's own draws (SIMSTATE x1, x2, x3): each cell's P/L over its own
  signed value, A1 (6 x1 - 60) / 60, A2 (4 x2 - 40) / 40, LIAB (-30 x3 + 300) / -300; the current
  weights (-0.3, -0.2, 1.5) are the values over the book's -200;
- the book's measure of weights x is its P/L over the book's absolute value: the amounts x (-200)
  change by (-200) R x, so the return is -R x over 200 (a gain positive); for the current weights
  it is the book's P/L over 200, SIMSTAT's mean over |MtM|;
- the current return and value at risk of OPTSUM are the book's (mean P/L and VaR over 200);
- the optima with the liabilities fixed at 1.5 and each asset weight in [-0.5, 0] (one degree of
  freedom: the assets' amounts add up to 100): the largest return at standard-deviation limits
  and the least standard deviation at a return target (SLSQP, and a grid over the one free
  weight); the least value at risk at a return target: the programmes' weights keep the budget and
  the bounds and meet the target, and their optimum (the threshold of the programmes) lies within
  1e-3 of the value at risk of the weights and at most 1e-3 above the least over the grid (the
  dropping programmes are a heuristic).

Usage: optimisation_negative_book_reference.py QOR E2E_DIR"""
import math
import os
import sys

import numpy as np
from scipy.optimize import minimize

from optimisation_common import draws, number, optimal_weights, optsum_rows, quantile
from reference_check import check, checked_run, close, csv_rows

DESKS = ("A1", "A2", "LIAB")
BASE = np.array([60.0, 40.0, -300.0])
BOOK = BASE.sum()
SIGN = math.copysign(1.0, BOOK)
CURRENT = BASE / BOOK
BOUNDS = [(-0.5, 0.0), (-0.5, 0.0), (1.5, 1.5)]
ALPHA = 0.05


def scenario_matrix(scratch):
    x = draws(scratch)
    values = np.column_stack([6 * x[:, 0], 4 * x[:, 1], -30 * x[:, 2]])
    return (values - BASE) / BASE, values.sum(axis=1) - BOOK


def grid():
    """Every weight vector of the feasible segment, in steps of 1e-5 of the first asset's weight."""
    a = np.linspace(-0.5, 0.0, 50001)
    return np.column_stack([a, -0.5 - a, np.full_like(a, 1.5)])


def weights(scratch, analysis, k):
    return optimal_weights(os.path.join(scratch, "optvalue.csv"), DESKS, k, analysis)


def slsqp(objective, gradient, constraints):
    best = None
    for start in (np.array([-0.25, -0.25, 1.5]), np.array([-0.5, 0.0, 1.5]), np.array([0.0, -0.5, 1.5])):
        res = minimize(objective, start, jac=gradient, method="SLSQP", bounds=BOUNDS, constraints=constraints,
                       options={"ftol": 1e-15, "maxiter": 1000})
        if res.success and (best is None or res.fun < best.fun):
            best = res
    return best


def checks(code, work):
    check(code == 0, f"the program ran (exit code {code})")
    scratch = os.path.join(work, "data", "scratch")
    R, book_pl = scenario_matrix(scratch)
    check(R.shape == (400, 3), f"400 draws of three cells ({R.shape})")
    # The book's return of weights x: the P/L of the amounts x BOOK over |BOOK|.
    ret = SIGN * R
    check(np.allclose(ret @ CURRENT, book_pl / abs(BOOK), rtol=0, atol=1e-12),
          "the current weights' return is the book's P/L over its absolute value")
    mu = ret.mean(axis=0)
    dev = ret - mu
    S = dev.T @ dev / len(ret)
    total = [r for r in csv_rows(os.path.join(scratch, "simstat.csv")) if r["desk"].strip() in ("", "+")][0]
    mtm, mean, var = number(total["MtM"]), number(total["Mean"]), number(total["VaR"])
    check(close(mtm, BOOK, 1e-12), f"the book's MtM {mtm} is {BOOK}")
    check(mean > 0 and close(mean, book_pl.mean(), 1e-9), f"SIMSTAT's mean P/L {mean} is a gain, numpy's ({book_pl.mean():.12g})")
    p = ret @ CURRENT
    current = {"Return": mean / abs(mtm), "Standard Deviation": p.std(), "At Risk Value": var / abs(mtm)}
    check(current["Return"] > 0, f"the current return {current['Return']:.12g} is positive, as the book gains")
    check(close(current["At Risk Value"], -quantile(p, ALPHA), 1e-9),
          f"SIMSTAT's VaR over |MtM| {current['At Risk Value']:.12g} is the book's ({-quantile(p, ALPHA):.12g})")
    X = grid()
    grid_ret, grid_std = X @ mu, np.sqrt(np.einsum("ij,jk,ik->i", X, S, X))
    print(f"        the feasible weights: return {grid_ret.min():.8g} to {grid_ret.max():.8g}, standard deviation "
          f"{grid_std.min():.8g} to {grid_std.max():.8g}")
    budget = {"type": "eq", "fun": lambda w: w.sum() - 1.0, "jac": lambda w: np.ones(3)}
    seen = {}
    for name, k, row in optsum_rows(csv_rows(os.path.join(scratch, "optsum.csv")), current, seen):
        t = number(row["ConstraintRHS"])
        opt, achieved = number(row["OptObjective"]), number(row["OptConstraint"])
        x_run = weights(scratch, name, k)
        if name == "oret":
            risk = {"type": "ineq", "fun": lambda w, t=t: t * t - w @ S @ w, "jac": lambda w: -2 * S @ w}
            res = slsqp(lambda w: -(mu @ w), lambda w: -mu, [budget, risk])
            want = (mu @ res.x, math.sqrt(res.x @ S @ res.x), res.x)
            on_grid = grid_ret[grid_std <= t].max()
        elif name == "ostd":
            goal = {"type": "ineq", "fun": lambda w, t=t: mu @ w - t, "jac": lambda w: mu}
            res = slsqp(lambda w: w @ S @ w, lambda w: 2 * S @ w, [budget, goal])
            want = (math.sqrt(res.fun), mu @ res.x, res.x)
            on_grid = grid_std[grid_ret >= t].min()
        else:
            check(opt is not None, f"{name} at {t}: solved")
            if opt is None:
                continue
            check(abs(x_run.sum() - 1) <= 1e-6 and x_run[2] == 1.5 and x_run[:2].min() >= -0.5 - 1e-9
                  and x_run[:2].max() <= 1e-9, f"{name} at {t}: weights {x_run} keep the budget and the bounds")
            check(mu @ x_run >= t - 1e-7 and close(achieved, mu @ x_run, 1e-7),
                  f"{name} at {t}: return {mu @ x_run:.10g} meets the target and is OptConstraint {achieved}")
            var_run = -quantile(ret @ x_run, ALPHA)
            check(abs(opt - var_run) <= 1e-3,
                  f"{name} at {t}: optimum {opt} (the programmes' threshold) within 1e-3 of the value at risk of its "
                  f"weights ({var_run:.10g})")
            feasible = X[grid_ret >= t]
            least = min(-quantile(ret @ w, ALPHA) for w in feasible[::10])
            check(opt <= least + 1e-3, f"{name} at {t}: optimum {opt} within 1e-3 of the least over the grid ({least:.10g})")
            continue
        check(opt is not None and close(opt, want[0], 1e-6) and close(achieved, want[1], 1e-6),
              f"{name} at {t}: optimum {opt} and constraint {achieved} are scipy's ({want[0]:.10g}, {want[1]:.10g})")
        check(close(opt, on_grid, 1e-4), f"{name} at {t}: optimum {opt} is the grid's ({on_grid:.10g})")
        check(np.allclose(x_run, want[2], rtol=0, atol=1e-4), f"{name} at {t}: weights {x_run} are scipy's {np.round(want[2], 6)}")
    check(sorted(seen) == ["oret", "ostd", "ovar"], f"every optimisation wrote its rows ({sorted(seen)})")


if __name__ == "__main__":
    sys.exit(checked_run(sys.argv[1], sys.argv[2], "optimisation_negative_book.qor", checks))
