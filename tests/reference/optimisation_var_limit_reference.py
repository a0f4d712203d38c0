#!/usr/bin/env python3
"""The largest return at a value-at-risk limit over a universe of 40 cells (optimisation_var_universe.py:
a covariance simulation of 3,000 draws, bounds [0, 0.15] per cell, the first ten cells at most
0.3 together), checked with numpy and scipy on the run's own draws (SIMSTATE):

- the scenario matrix R: each cell's value in a draw over its current value, less 1; mu its means;
  the value at risk of weights x minus the 5% quantile of R x (the first percentile definition);
- each limit solved: weights within the bounds and the group row, summing to 1 within the zero
  rule of 1.05e-5 a weight; their value at risk at most the limit (to the programmes' 1e-9) and
  equal to OptConstraint; their return equal to OptObjective and not below the largest return at
  an expected-shortfall limit of the same size (scipy's linprog, HiGHS: its mix meets the value-at-
  risk limit) nor below the return of the run's own least-shortfall mix when that meets the limit;
- the limits 0.0015 and 0.0016 lie below every mix's expected shortfall (the least is 0.0019): the
  search starts from the least-shortfall mix (value at risk 0.00154) and, for 0.0015, lowers the
  value at risk over the kept draws until it is within the limit;
- a limit that does not bind gives the largest return within the bounds and the group row (linprog);
- a limit no mix reaches (1e-6, below every mix's value at risk) is said unsolved by 598/8142
  with the least value at risk the search found, and its row is missing;
- a limit whose draws are too many for the exact search (598/8148: only the local search is made)
  gives the bound of the programme's relaxation, above the return written and above the shortfall
  limit's, and the gap between them.

The scipy form of the engine's search (the K worst draws of the best mix left free, the others'
losses within the limit, while the return grows) is printed beside each row.

Usage: optimisation_var_limit_reference.py QOR"""
import os
import sys
import tempfile
import shutil

import numpy as np
from scipy.optimize import linprog

from optimisation_common import number, quantile
from optimisation_var_universe import CELLS, GROUP_CAP, UPPER, names, scenario_matrix, write
from reference_check import check, checked_run, close, csv_rows

ALPHA = 0.05
CUT = 1.053671212772351e-05
LIMITS = (0.0015, 0.0016, 0.0025, 0.5, 1e-6)
ANALYSES = {
    "ovar": "objective=return subjectto=atrisk to=(" + " ".join(repr(t) for t in LIMITS) + ") bounds=work.bds lincon=work.lin",
    "oes": "obj=es st=return to=-1 bounds=work.bds lincon=work.lin",
}


def value_at_risk(R, x):
    return -quantile(R @ x, ALPHA)


def constraints():
    """Bounds and the group row for linprog over the cells (and extra columns after them)."""
    group = np.zeros(CELLS)
    group[:10] = 1.0
    return [(0.0, UPPER)] * CELLS, group


def largest_return(mu, limit=None, R=None):
    """The largest return within the bounds and the group row, and at an expected-shortfall limit
    when one is given (the scenario form: VAR + (1/alpha)/m sum z <= limit, z_s >= -(VAR + r_s x))."""
    bounds, group = constraints()
    if limit is None:
        res = linprog(-mu, A_ub=[group], b_ub=[GROUP_CAP], A_eq=[np.ones(CELLS)], b_eq=[1.0], bounds=bounds,
                      method="highs")
        return -res.fun, res.x
    m = len(R)
    width = CELLS + 1 + m
    c = np.zeros(width)
    c[:CELLS] = -mu
    scen = np.hstack([-R, -np.ones((m, 1)), -np.eye(m)])
    es = np.zeros(width)
    es[CELLS], es[CELLS + 1:] = 1.0, 1.0 / (ALPHA * m)
    grp = np.zeros(width)
    grp[:CELLS] = group
    budget = np.zeros(width)
    budget[:CELLS] = 1.0
    res = linprog(c, A_ub=np.vstack([scen, es, grp]), b_ub=np.hstack([np.zeros(m), [limit, GROUP_CAP]]),
                  A_eq=[budget], b_eq=[1.0], bounds=bounds + [(None, None)] + [(0, None)] * m, method="highs")
    return (None, None) if res.status else (-res.fun, res.x[:CELLS])


def kept_draws_search(R, mu, limit, x):
    """The engine's search in scipy: leave the K worst draws of x free, the others' losses within the
    limit, the largest return; again while it grows."""
    bounds, group = constraints()
    k = int(np.floor(len(R) * ALPHA + 1e-9)) - 1   # the 0-based order statistic the quantile reads first
    best = mu @ x
    for _ in range(50):
        kept = np.argsort(R @ x, kind="stable")[k:]
        res = linprog(-mu, A_ub=np.vstack([-R[kept], group]), b_ub=np.hstack([np.full(len(kept), limit), [GROUP_CAP]]),
                      A_eq=[np.ones(CELLS)], b_eq=[1.0], bounds=bounds, method="highs")
        if res.status or -res.fun <= best + 1e-12:
            break
        x, best = res.x, -res.fun
    return best


def checks(code, work):
    check(code == 0, f"the program ran (exit code {code})")
    scratch = os.path.join(work, "data", "scratch")
    states = [r for r in csv_rows(os.path.join(scratch, "states.csv")) if r["AnalysisName"].strip().lower() == "sim"]
    R = scenario_matrix(states)
    check(R.shape == (3000, CELLS), f"3000 draws of {CELLS} cells ({R.shape})")
    mu = R.mean(axis=0)
    rows = csv_rows(os.path.join(scratch, "optsum.csv"))
    by_cell = {}
    for row in csv_rows(os.path.join(scratch, "optvalue.csv")):
        if row["cell"].strip():
            by_cell.setdefault((row["AnalysisName"].strip().lower(), row["cell"].strip()), []).append(number(row["OptWeight"]))
    weights = lambda analysis, k: np.array([by_cell[(analysis, c)][k] for c in names()])
    x_es = weights("oes", 0)
    es_mix = (mu @ x_es, value_at_risk(R, x_es))
    print(f"        the least-shortfall mix: return {es_mix[0]:.10g}, value at risk {es_mix[1]:.10g}")
    best_return, _ = largest_return(mu)
    log = open(os.path.join(work, "log")).read()
    ovar = [r for r in rows if r["AnalysisName"].strip().lower() == "ovar"]
    check(len(ovar) == len(LIMITS), f"{len(LIMITS)} OPTSUM rows of ovar ({len(ovar)})")
    for k, row in enumerate(ovar):
        limit = number(row["ConstraintRHS"])
        got = number(row["OptObjective"])
        if limit == 1e-6:
            check(got is None and number(row["OptConstraint"]) is None, f"limit {limit}: no mix reaches it, row missing")
            check("Target 1e-06 of analysis ovar (group 0, horizon 1) was not solved: the search found no weights" in log
                  and "(the least it found is " in log, "limit 1e-06: 598/8142 says the search found none, with its least")
            continue
        check(got is not None, f"limit {limit}: solved")
        if got is None:
            continue
        x = weights("ovar", k)
        var, ret = value_at_risk(R, x), mu @ x
        check(abs(x.sum() - 1) <= CELLS * CUT and x.min() >= 0 and x.max() <= UPPER + 1e-9 and x[:10].sum() <= GROUP_CAP + 1e-9,
              f"limit {limit}: weights within the bounds and the group row, sum {x.sum():.12g}")
        check(var <= limit + 1e-9 * max(1.0, limit), f"limit {limit}: value at risk of the weights {var:.12g} within it")
        check(close(number(row["OptConstraint"]), var, 1e-9), f"limit {limit}: OptConstraint {row['OptConstraint']} is it")
        check(close(got, ret, 1e-9), f"limit {limit}: OptObjective {got} is the return of the weights ({ret:.12g})")
        es_return, _ = largest_return(mu, limit, R)
        if es_return is not None:
            check(ret >= es_return - 1e-9,
                  f"limit {limit}: return {ret:.10g} not below the largest at a shortfall limit of it ({es_return:.10g})")
        else:
            print(f"        limit {limit}: no mix has a shortfall that low (the start is the least-shortfall mix)")
        if es_mix[1] <= limit:
            check(ret >= es_mix[0] - 1e-9, f"limit {limit}: return not below the least-shortfall mix's {es_mix[0]:.10g}")
        # Problems this size are too large for the exact search: the warning gives the bound of the
        # relaxation, which no mix exceeds (the engine's, the shortfall limit's).
        flat = " ".join(log.split())
        marker = f"Target {limit:g} of analysis ovar (group 0, horizon 1) was solved to the best weights found, not proved optimal: "
        if marker in flat:
            tail = flat[flat.index(marker) + len(marker):]
            bound = float(tail[tail.index("(the least bound known is ") + 26:].split(")")[0])
            gap = float(tail[tail.index("may lie up to ") + 14:].split("%")[0])
            check(tail.startswith("more than 1000 draws can lose more than the limit, too many for the exact search"),
                  f"limit {limit}: 598/8148 says the draws are too many for the exact search")
            check(bound >= ret - 1e-12 and (es_return is None or bound >= es_return - 1e-12),
                  f"limit {limit}: its bound {bound:.6g} is above every return found")
            check(abs(gap - (bound - ret) / bound * 100) <= 0.05 * max(1.0, gap),
                  f"limit {limit}: its gap {gap}% is the return's distance from the bound")
        elif limit < 0.5:
            print(f"        limit {limit}: proved optimal")
        if limit >= 0.5:
            check(close(ret, best_return, 1e-9), f"limit {limit} does not bind: the largest return {best_return:.12g}")
        else:
            print(f"        limit {limit}: scipy's form of the search reaches {kept_draws_search(R, mu, limit, x_es if es_mix[1] <= limit else x):.10g}")


def main(qor):
    directory = tempfile.mkdtemp()
    try:
        program = write(directory, ANALYSES, 3000)
        return checked_run(qor, directory, program, checks)
    finally:
        shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
