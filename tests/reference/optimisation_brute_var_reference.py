#!/usr/bin/env python3
"""Runs tests/e2e/optimisation_brute_var.qor through qor in a fresh directory and checks, with numpy,
the value-at-risk optimisation of its nonlinear search (BRUTEVAROPT) against the run's own draws
and against the linear programmes' answer:

- the scenario matrix: per draw of SIMSTATE (x1, x2), each desk's P/L over its current value:
  A (100 x1 - 200) / 200, B (80 x2 - 160) / 160, C (30 x1 + 30 x2 - 120) / 120; mu its means;
- the value at risk of weights x: minus the 10th smallest of the 200 portfolio values R x (the
  order statistic of the default percentile definition at 5%), as the current measure shows;
- each solved row of the search: weights that sum to 1 and are not below 0, a return mu x at
  least the target and equal to OptConstraint, an OptObjective equal to the value at risk of its
  weights, and at most the value at risk of the linear programmes' weights for the same target
  (both searches are local: the value at risk is not convex in the weights, and at the target
  0.05 a grid over every mix of the desks finds a lower one away from the return constraint,
  which the script prints);
- the target above every desk's mean return is unsolved in both runs.

Usage: optimisation_brute_var_reference.py QOR E2E_DIR"""
import math
import os
import sys

import numpy as np

from reference_check import check, checked_run, close, csv_rows


def number(text):
    text = (text or "").strip()
    return None if text in ("", ".") else float(text)


def scenario_matrix(scratch):
    rows = [r for r in csv_rows(os.path.join(scratch, "states.csv")) if r["AnalysisName"].strip().lower() == "sim"]
    x1 = np.array([float(r["x1"]) for r in rows])
    x2 = np.array([float(r["x2"]) for r in rows])
    return np.column_stack([(100 * x1 - 200) / 200, (80 * x2 - 160) / 160, (30 * x1 + 30 * x2 - 120) / 120])


def value_at_risk(R, x):
    return -np.sort(R @ x)[9]


def weights(scratch, run, k):
    """The weights of target k (0-based): OPTVALUE holds a block of A, B, C and the total per target."""
    rows = csv_rows(os.path.join(scratch, f"{run}_optvalue.csv"))
    by_desk = {}
    for row in rows:
        by_desk.setdefault(row["desk"].strip(), []).append(number(row["OptWeight"]))
    return np.array([by_desk[d][k] for d in ("A", "B", "C")])


def grid_best(R, mu, target, steps=400):
    a, b = np.meshgrid(np.arange(steps + 1) / steps, np.arange(steps + 1) / steps)
    a, b = a.ravel(), b.ravel()
    keep = a + b <= 1 + 1e-12
    X = np.column_stack([a[keep], b[keep], 1 - a[keep] - b[keep]])
    X = X[X @ mu >= target]
    values = -np.sort(R @ X.T, axis=0)[9]
    return values.min()


def checks(code, work):
    check(code == 0, f"the program ran (exit code {code})")
    scratch = os.path.join(work, "data", "scratch")
    R = scenario_matrix(scratch)
    check(R.shape == (200, 3), f"200 draws of three desks ({R.shape})")
    mu = R.mean(axis=0)
    current = np.array([200.0, 160.0, 120.0]) / 480.0
    brute = csv_rows(os.path.join(scratch, "brute_optsum.csv"))
    lp = csv_rows(os.path.join(scratch, "lp_optsum.csv"))
    check(close(number(brute[0]["CurObjective"]), value_at_risk(R, current), 1e-12),
          f"current value at risk {brute[0]['CurObjective']} = minus the 10th smallest value ({value_at_risk(R, current)})")
    for k, (row, lp_row) in enumerate(zip(brute, lp)):
        target = number(row["ConstraintRHS"])
        if target > mu.max():
            check(number(row["OptObjective"]) is None and number(lp_row["OptObjective"]) is None,
                  f"target {target} above every mean return ({mu.max():.6g}): unsolved in both runs")
            continue
        x, x_lp = weights(scratch, "brute", k), weights(scratch, "lp", k)
        got = number(row["OptObjective"])
        check(got is not None, f"target {target}: the search solved it")
        if got is None:
            continue
        check(abs(x.sum() - 1) <= 1e-6 and x.min() >= 0, f"target {target}: weights {x} sum to 1, none below 0")
        ret = mu @ x
        check(ret >= target - 1e-9 and close(number(row["OptConstraint"]), ret, 1e-9),
              f"target {target}: return {ret:.12g} meets it and is OptConstraint {row['OptConstraint']}")
        var = value_at_risk(R, x)
        check(close(got, var, 1e-9), f"target {target}: OptObjective {got} is the value at risk of its weights ({var:.12g})")
        var_lp = value_at_risk(R, x_lp)
        check(got <= var_lp + 1e-9,
              f"target {target}: at most the value at risk of the programmes' weights {x_lp} ({var_lp:.12g}; "
              f"their programme's objective {lp_row['OptObjective']})")
        print(f"        target {target}: a grid over every mix (step 1/400) finds {grid_best(R, mu, target):.12g}")


if __name__ == "__main__":
    sys.exit(checked_run(sys.argv[1], sys.argv[2], "optimisation_brute_var.qor", checks))
