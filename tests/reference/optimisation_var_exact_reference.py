#!/usr/bin/env python3
"""The largest return at value-at-risk limits at its exact optimum: 20 cells of the universe of
optimisation_var_universe.py bounded 0 to 0.25 (no group row), a covariance simulation of 300
draws, the first percentile definition (alpha 0.05: 300 x 0.05 is whole, so the value at risk is
minus the 15th smallest portfolio value and K = 14 draws are free). On the run's own draws (SIMSTATE):

- the exact optimum of each limit t is scipy's milp (HiGHS): the weights x and one binary z(s) per
  draw, r(s) x + M(s) z(s) >= -t, sum z <= 14, the budget and the bounds, M(s) the most draw s can
  lose over the bounds and the budget less t; its mix re-checked by the quantile rule (its value
  at risk at most t);
- the engine's return (OptObjective) equals that optimum within 0.1% (relative), and its weights
  (OPTVALUE) lie within the bounds, sum to 1 within the zero rule, have the return written and a
  value at risk at most the limit (to 1e-9) equal to OptConstraint;
- the local search alone ends 0.13% to 0.25% below the optimum at the limits from 0.0095 to 0.011;
  the limits from 0.0115 on do not bind (the largest return within the bounds has a value at
  risk of 0.01152), and their answer is that mix;
- every limit some mix meets is solved; one that no mix meets would be said unsolved with the
  exact search's proof; no limit carries 598/8148 (each optimum is proved);
- with C01 left without an upper bound (a second analysis, limit 0.011) no draw has a largest loss:
  only the local search is made, its weights meet the limit, and 598/8148 says so with the
  largest return within the bounds (scipy's linprog) as the bound and the gap to it;
- a second run at ALPHA=0.0483 (the quantile weighs two order statistics): the weights meet the
  limit, the return is milp's with both within it (13 draws free), and 598/8148 says it is not
  proved.

Usage: optimisation_var_exact_reference.py QOR"""
import os
import re
import shutil
import sys
import tempfile

import numpy as np
from scipy.optimize import Bounds, LinearConstraint, linprog, milp

from optimisation_common import number, quantile
from optimisation_var_universe import names, scenario_matrix, write
from reference_check import check, checked_run, close, csv_rows

CELLS, DRAWS, UPPER, ALPHA = 20, 300, 0.25, 0.05
FREE = 14   # 300 x 0.05 = 15: the 15th smallest value is read, the 14 below it are free
CUT = 1.053671212772351e-05
LIMITS = (0.0095, 0.0102, 0.0108, 0.011, 0.0115, 0.013187, 0.016484, 0.021429)
OPEN_LIMIT = 0.011
# A second run at ALPHA=0.0483: 300 x 0.0483 = 14.49, the quantile weighs the 14th and 15th smallest
# values and the exact programme keeps both within the limit (13 draws free).
WEIGHED_ALPHA, WEIGHED_LIMIT, WEIGHED_FREE = 0.0483, 0.011, 13
ANALYSES = {"ovx": "objective=return subjectto=atrisk to=(" + " ".join(repr(t) for t in LIMITS) + ") bounds=work.bds",
            "ovo": f"objective=return subjectto=atrisk to=({OPEN_LIMIT!r}) bounds=work.bdso",
            "ovi": f"objective=return subjectto=atrisk to=({WEIGHED_LIMIT!r}) bounds=work.bds"}


def open_bounds(directory, program):
    """A second bounds data set (C01 without an upper bound, its UB missing) and a second project
    over ovi at ALPHA=0.0483, exported to optsum2.csv and optvalue2.csv."""
    with open(os.path.join(directory, "data", "bdso.csv"), "w") as f:
        f.write("cell,LB,UB\n" + "".join(f"{c},0,{'' if j == 0 else UPPER}\n" for j, c in enumerate(names(CELLS))))
    path = os.path.join(directory, program)
    text = open(path).read().replace("proc zozu;", 'proc import datafile="data/bdso.csv" out=work.bdso dbms=csv replace; run;\nproc zozu;', 1)
    text = text.replace("  runproject p out=o1;\n", f"""  runproject p out=o1;
  project p2 portfolio=bookfile analysis=(sim ovi) marketdata=(cur) rundate='15MAR2021'd alpha={WEIGHED_ALPHA}
          crossclass=byCell optsummary optvalues outpath='data/scratch';
  runproject p2 out=o2;
""", 1)
    text += """libname o2 'data/scratch/o2';
proc export data=o2.optsum outfile="data/scratch/optsum2.csv" dbms=csv replace raw; run;
proc export data=o2.optvalue outfile="data/scratch/optvalue2.csv" dbms=csv replace raw; run;
"""
    with open(path, "w") as f:
        f.write(text)


def value_at_risk(R, x, alpha=ALPHA):
    return -quantile(R @ x, alpha)


def largest_loss(r):
    """The most a draw can lose over [0, UPPER] per cell and the budget: the budget to the cells
    that lose most first."""
    loss, left = 0.0, 1.0
    for c in np.argsort(r):
        take = min(UPPER, left)
        loss -= r[c] * take
        left -= take
        if left <= 0:
            break
    return loss


def exact_optimum(R, mu, limit, free=FREE):
    """The largest return at the value-at-risk limit by milp; (return, weights) or (None, None)."""
    m = len(R)
    M = np.array([max(0.0, largest_loss(r) - limit) for r in R]) * (1 + 1e-9) + 1e-12
    width = CELLS + m
    c = np.zeros(width)
    # HiGHS stops at an absolute gap of 1e-6, a tenth of a percent of returns near 1e-3: the
    # objective is scaled to returns in percent (1e-5 of them).
    c[:CELLS] = -mu * 100
    rows = np.hstack([R, np.diag(M)])
    count = np.zeros(width)
    count[CELLS:] = 1.0
    budget = np.zeros(width)
    budget[:CELLS] = 1.0
    constraints = [LinearConstraint(rows, -limit, np.inf), LinearConstraint(count, -np.inf, free),
                   LinearConstraint(budget, 1.0, 1.0)]
    integrality = np.r_[np.zeros(CELLS), np.ones(m)]
    bounds = Bounds(np.zeros(width), np.r_[np.full(CELLS, UPPER), np.ones(m)])
    res = milp(c, constraints=constraints, integrality=integrality, bounds=bounds,
               options={"mip_rel_gap": 1e-9})
    if res.x is None:
        return None, None
    return mu @ res.x[:CELLS], res.x[:CELLS]


def check_weighed(R, mu, scratch, log):
    """ALPHA=0.0483: the weights meet the limit under the weighed quantile, the return is milp's
    with both order statistics within the limit (13 draws free), and 598/8148 says that it is not
    proved, with the largest return within the bounds as the bound."""
    row = [r for r in csv_rows(os.path.join(scratch, "optsum2.csv")) if r["AnalysisName"].strip().lower() == "ovi"][0]
    got = number(row["OptObjective"])
    weight = {r["cell"].strip(): number(r["OptWeight"]) for r in csv_rows(os.path.join(scratch, "optvalue2.csv"))
              if r["cell"].strip() and r["AnalysisName"].strip().lower() == "ovi"}
    x = np.array([weight[c] for c in names(CELLS)])
    var = value_at_risk(R, x, WEIGHED_ALPHA)
    check(var <= WEIGHED_LIMIT + 1e-9, f"ALPHA={WEIGHED_ALPHA}: the weights meet the limit under the weighed quantile ({var:.10g})")
    want, _ = exact_optimum(R, mu, WEIGHED_LIMIT, WEIGHED_FREE)
    check(got is not None and abs(got - want) <= 1e-3 * abs(want),
          f"ALPHA={WEIGHED_ALPHA}: return {got} equals milp's with both order statistics within the limit {want:.8g}")
    flat = " ".join(log.split())
    marker = (f"Target {WEIGHED_LIMIT:g} of analysis ovi (group 0, horizon 1) was solved to the best weights found, not "
              "proved optimal: the quantile weighs two order statistics and the exact search kept both within the limit")
    check(marker in flat, f"ALPHA={WEIGHED_ALPHA}: 598/8148 says the quantile weighs two order statistics")


def check_open_bounds(R, mu, scratch, log):
    """C01 without an upper bound: no draw has a largest loss, only the local search is made, and
    598/8148 says so with the largest return within the bounds (scipy's linprog) as the bound."""
    row = [r for r in csv_rows(os.path.join(scratch, "optsum.csv")) if r["AnalysisName"].strip().lower() == "ovo"][0]
    got = number(row["OptObjective"])
    check(got is not None, f"open bounds, limit {OPEN_LIMIT}: solved")
    weight = {r["cell"].strip(): number(r["OptWeight"]) for r in csv_rows(os.path.join(scratch, "optvalue.csv"))
              if r["cell"].strip() and r["AnalysisName"].strip().lower() == "ovo"}
    x = np.array([weight[c] for c in names(CELLS)])
    check(value_at_risk(R, x) <= OPEN_LIMIT + 1e-9, f"open bounds: the weights meet the limit ({value_at_risk(R, x):.10g})")
    res = linprog(-mu, A_eq=[np.ones(CELLS)], b_eq=[1.0], bounds=[(0, None)] + [(0, UPPER)] * (CELLS - 1), method="highs")
    bound = -res.fun
    flat = " ".join(log.split())
    marker = (f"Target {OPEN_LIMIT:g} of analysis ovo (group 0, horizon 1) was solved to the best weights found, not proved "
              "optimal: a cell has no bound on a side, so only the local search was made; its return may lie up to ")
    check(marker in flat, "open bounds: 598/8148 says only the local search was made")
    if marker in flat and got is not None:
        tail = flat[flat.index(marker) + len(marker):]
        gap = float(tail.split("%")[0])
        said = float(tail[tail.index("(the least bound known is ") + 26:].split(")")[0])
        check(close(said, bound, 1e-5), f"open bounds: the bound said {said:g} is the largest return within the bounds {bound:.6g}")
        check(abs(gap - (bound - got) / bound * 100) <= 0.01 * max(1.0, gap), f"open bounds: the gap {gap}% is the return's from it")


def checks(code, work):
    check(code == 0, f"the program ran (exit code {code})")
    scratch = os.path.join(work, "data", "scratch")
    states = [r for r in csv_rows(os.path.join(scratch, "states.csv")) if r["AnalysisName"].strip().lower() == "sim"]
    R = scenario_matrix(states, CELLS)
    check(R.shape == (DRAWS, CELLS), f"{DRAWS} draws of {CELLS} cells ({R.shape})")
    mu = R.mean(axis=0)
    check(int(np.floor(DRAWS * ALPHA + 1e-9)) - 1 == FREE, "14 draws free at alpha 0.05")
    rows = [r for r in csv_rows(os.path.join(scratch, "optsum.csv")) if r["AnalysisName"].strip().lower() == "ovx"]
    check(len(rows) == len(LIMITS), f"{len(LIMITS)} OPTSUM rows ({len(rows)})")
    by_cell = {}
    for row in csv_rows(os.path.join(scratch, "optvalue.csv")):
        if row["cell"].strip() and row["AnalysisName"].strip().lower() == "ovx":
            by_cell.setdefault(row["cell"].strip(), []).append(number(row["OptWeight"]))
    log = open(os.path.join(work, "log")).read()
    unproved = re.findall(r"Target [^ ]+ of analysis ovx \(group \d+, horizon \d+\) was solved to the best weights found, "
                          r"not proved optimal: [^.]*", " ".join(log.split()))
    check(not unproved, "every optimum of ovx proved: no 598/8148 for it" + "".join("\n        " + u for u in unproved))
    check_open_bounds(R, mu, scratch, log)
    check_weighed(R, mu, scratch, log)
    for k, row in enumerate(rows):
        limit = number(row["ConstraintRHS"])
        want, xw = exact_optimum(R, mu, limit)
        got = number(row["OptObjective"])
        if want is None:
            check(got is None, f"limit {limit}: no mix meets it (milp), the row is missing")
            check(f"Target {limit:g} of analysis ovx (group 0, horizon 1) was not solved: no weights within the bounds "
                  f"have a value at risk as low as {limit:g} on the run's draws (the exact search proved it" in log,
                  f"limit {limit}: 598/8142 says no mix reaches it")
            continue
        check(value_at_risk(R, xw) <= limit + 1e-9, f"limit {limit}: milp's mix meets it ({value_at_risk(R, xw):.10g})")
        check(got is not None, f"limit {limit}: solved")
        if got is None:
            continue
        x = np.array([by_cell[c][k] for c in names(CELLS)])
        var, ret = value_at_risk(R, x), mu @ x
        check(abs(x.sum() - 1) <= CELLS * CUT and x.min() >= 0 and x.max() <= UPPER + 1e-9,
              f"limit {limit}: weights within [0, {UPPER}], sum {x.sum():.12g}")
        check(var <= limit + 1e-9 * max(1.0, limit), f"limit {limit}: value at risk of the weights {var:.10g} within it")
        check(close(number(row["OptConstraint"]), var, 1e-9), f"limit {limit}: OptConstraint is the weights' value at risk")
        check(close(got, ret, 1e-9), f"limit {limit}: OptObjective is the weights' return ({ret:.10g})")
        check(abs(got - want) <= 1e-3 * abs(want),
              f"limit {limit}: return {got:.8g} equals the exact optimum {want:.8g} within 0.1% ({(got / want - 1) * 100:+.4f}%)")


def main(qor):
    directory = tempfile.mkdtemp()
    try:
        program = write(directory, ANALYSES, DRAWS, CELLS, UPPER)
        open_bounds(directory, program)
        return checked_run(qor, directory, program, checks)
    finally:
        shutil.rmtree(directory, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
