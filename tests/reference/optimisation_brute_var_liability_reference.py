#!/usr/bin/env python3
"""Runs tests/e2e/optimisation_brute_var_liability.qor through qor in a fresh directory and checks,
with numpy and scipy, the nonlinear search of the value at risk (BRUTEVAROPT) over a balance
sheet with a liability cell, every weight in [0, 1]:

- the scenario matrix from the run's own draws (SIMSTATE x1, x2, x3): each desk's P/L over its own
  signed value, EQ (10 x1^2 - 1000) / 1000, BOND (50 x2 - 500) / 500, CRED (3 x3^2 - 300) / 300,
  LIAB (-60 x2 - 20 x3 + 800) / -800; the book is worth 1,000, so its measures are over 1,000;
- the value at risk of weights x: minus the 5% quantile of R x under the first percentile
  definition (490 draws: the 24th and 25th smallest, halved);
- the reference: the least value at risk over a grid of the weights (steps of 1/40 on the simplex)
  among those whose return meets the target, then SLSQP from the ten best grid points (the least
  of all kept);
- every target is solved: its weights sum to 1 within [0, 1], its return meets the target and is
  OptConstraint, OptObjective is the value at risk of its weights, and it lies within the search's
  documented gap of the reference (at most 1% above it); targets the least-risk mix meets share one
  answer.

Usage: optimisation_brute_var_liability_reference.py QOR E2E_DIR"""
import itertools
import math
import os
import sys

import numpy as np
from scipy.optimize import minimize

from optimisation_common import draws, number, optimal_weights
from reference_check import check, checked_run, close, csv_rows

DESKS = ("EQ", "BOND", "CRED", "LIAB")
BASE = np.array([1000.0, 500.0, 300.0, -800.0])
ALPHA = 0.05
GAP = 0.01


def scenario_matrix(scratch):
    x = draws(scratch)
    x1, x2, x3 = x[:, 0], x[:, 1], x[:, 2]
    values = np.column_stack([10 * x1 ** 2, 50 * x2, 3 * x3 ** 2, -60 * x2 - 20 * x3])
    return (values - BASE) / BASE


def value_at_risk(R, X):
    """Minus the ALPHA-quantile (first percentile definition) of each column of R X."""
    v = np.sort(R @ X, axis=0)
    t = len(R) * ALPHA
    lo = math.floor(t + 1e-9)
    g = t - lo if t - lo > 1e-9 else 0.0
    return -((1 - g) * v[lo - 1] + g * v[lo])


def simplex(steps):
    points = [(a, b, c, steps - a - b - c) for a, b, c in itertools.product(range(steps + 1), repeat=3)
              if a + b + c <= steps]
    return np.array(points, dtype=float) / steps


def reference(R, mu, target, grid, grid_var):
    keep = grid @ mu >= target
    if not keep.any():
        return None
    order = np.argsort(np.where(keep, grid_var, np.inf))[:10]
    best = grid_var[order[0]]
    budget = {"type": "eq", "fun": lambda w: w.sum() - 1.0}
    goal = {"type": "ineq", "fun": lambda w: mu @ w - target}
    for start in grid[order]:
        res = minimize(lambda w: value_at_risk(R, w), start, method="SLSQP", bounds=[(0, 1)] * 4,
                       constraints=[budget, goal], options={"maxiter": 500})
        w = np.clip(res.x, 0, 1)
        if abs(w.sum() - 1) <= 1e-9 and mu @ w >= target - 1e-9:
            best = min(best, value_at_risk(R, w))
    return best


def weights(scratch, k):
    return optimal_weights(os.path.join(scratch, "brute_optvalue.csv"), DESKS, k)


def checks(code, work):
    check(code == 0, f"the program ran (exit code {code})")
    scratch = os.path.join(work, "data", "scratch")
    R = scenario_matrix(scratch)
    check(R.shape == (490, 4), f"490 draws of four desks ({R.shape})")
    mu = R.mean(axis=0)
    grid = simplex(40)
    grid_var = value_at_risk(R, grid.T)
    least = reference(R, mu, -np.inf, grid, grid_var)
    print(f"        the least value at risk of any mix: {least:.10g}")
    answers = {}
    for k, row in enumerate(csv_rows(os.path.join(scratch, "brute_optsum.csv"))):
        t, opt, achieved = number(row["ConstraintRHS"]), number(row["OptObjective"]), number(row["OptConstraint"])
        check(opt is not None, f"target {t}: solved")
        if opt is None:
            continue
        x = weights(scratch, k)
        check(abs(x.sum() - 1) <= 1e-6 and x.min() >= 0 and x.max() <= 1 + 1e-9,
              f"target {t}: weights {np.round(x, 6)} sum to 1 within [0, 1]")
        check(mu @ x >= t - 1e-7 and close(achieved, mu @ x, 1e-6),
              f"target {t}: return {mu @ x:.10g} meets it and is OptConstraint {achieved}")
        var = value_at_risk(R, x)
        check(close(opt, var, 1e-6), f"target {t}: OptObjective {opt} is the value at risk of its weights ({var:.10g})")
        want = reference(R, mu, t, grid, grid_var)
        check(opt <= want * (1 + GAP), f"target {t}: {opt:.10g} within {GAP:.0%} of the reference {want:.10g} "
              f"({(opt / want - 1):+.2%})")
        answers[t] = opt
    loose = [v for t, v in answers.items() if t < -0.001]
    check(len(loose) == 4 and max(loose) == min(loose),
          f"the four targets below the least-risk mix's return share one answer ({loose})")


if __name__ == "__main__":
    sys.exit(checked_run(sys.argv[1], sys.argv[2], "optimisation_brute_var_liability.qor", checks))
