#!/usr/bin/env python3
"""The optimisation over the generated universe of 60 instruments (tests/reference/optimisation_universe.py)
under VARKIND=VALUE: the scenario values are the cells' P/L in currency (SIMVALUE's PL), of
standard deviations in the thousands and variances of the order 1e8, checked with scipy's SLSQP on
the run's own draws:

- vret and vrets: the largest return at standard-deviation limits of 30,000 (above the current
  mix's 24,957) and 12,000, long-only (vret) and long-short (vrets), with the ten group rows;
- vstd: the least standard deviation at two return targets between the least-variance mix's return
  and the largest return, long-only with the group rows.

Each optimum equals scipy's to 1e-7 relative, the weights written have it and meet their target,
and no target ends unsolved (598/8142) or at the solver's acceptable level (598/8147): the engine
hands the bridge such a problem in a power of ten of the currency, so that its tolerances mean
what they mean for returns.

Usage: optimisation_value_scale_reference.py QOR"""
import math
import os
import shutil
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from optimisation_common import number  # noqa: E402
from optimisation_universe import Universe  # noqa: E402
from optimisation_universe_reference import Problems, check_feasible, run, weights  # noqa: E402
from reference_check import check, csv_rows, report  # noqa: E402

RELATIVE = 1e-7
LIMITS = (30000.0, 12000.0)
SCALE = 1e6   # scipy solves the problem in units of 1,000,000 of the currency (its tolerances are absolute)


def main():
    qor = os.path.abspath(sys.argv[1])
    u = Universe(cells=60)
    ids = [inst["id"] for inst in u.instruments]
    work = tempfile.mkdtemp()
    try:
        u.write_inputs(work)
        os.makedirs(os.path.join(work, "out"))
        first = u.program("""  project ps portfolio=bookfile analysis=(sim) marketdata=(cur) rundate='15MAR2021'd
          crossclass=byInst outpath='out' simvalues;
  runproject ps out=s;""", """libname s 'out/s';
proc export data=s.simvalue outfile="out/simvalue.csv" dbms=csv replace; run;
""")
        run(qor, work, "draws", first)
        R, base = u.scenario_returns(csv_rows(os.path.join(work, "out", "simvalue.csv")))
        V = R * np.abs(base)   # the cells' P/L in currency
        p = Problems(u, V / SCALE)
        bounds = u.bounds()
        w0 = base / base.sum()
        current = math.sqrt(w0 @ p.S @ w0) * SCALE
        print(f"        the current mix's standard deviation {current:.6g}")
        check(LIMITS[1] < current < LIMITS[0], f"the current mix ({current:.6g}) lies between the limits {LIMITS}")
        s_min, x_min = p.least_std(bounds)
        r_max, _ = p.largest_return(bounds)
        r_min = p.mu @ x_min
        targets = [(r_min + (r_max - r_min) * f) * SCALE for f in (0.3, 0.7)]
        to = " ".join(repr(float(t)) for t in targets)
        limits = " ".join(repr(t) for t in LIMITS)
        second = u.program(f"""  optimization vret simulation=sim objective=return subjectto=std to=({limits})
               bounds=work.blong lincon=work.lincon varkind=value;
  optimization vrets simulation=sim objective=return subjectto=std to=({limits})
               bounds=work.bshort lincon=work.lincon varkind=value;
  optimization vstd simulation=sim objective=std subjectto=return to=({to})
               bounds=work.blong lincon=work.lincon varkind=value;
  project po portfolio=bookfile analysis=(vret vrets vstd) marketdata=(cur) rundate='15MAR2021'd
          crossclass=byInst outpath='out' optsummary optvalues;
  runproject po out=o;""", """libname o 'out/o';
proc export data=o.optsum outfile="out/o_optsum.csv" dbms=csv replace; run;
proc export data=o.optvalue outfile="out/o_optvalue.csv" dbms=csv replace; run;
""")
        log = run(qor, work, "optimise", second)
        check("598/8147" not in log, "no target ended at the solver's acceptable level (598/8147)")
        check("598/8142" not in log, "every target was solved (no 598/8142)")
        optsum = csv_rows(os.path.join(work, "out", "o_optsum.csv"))
        optvalue = csv_rows(os.path.join(work, "out", "o_optvalue.csv"))
        for name, kind, wanted, bounds in (("vret", "return", LIMITS, u.bounds()),
                                           ("vrets", "return", LIMITS, u.bounds(long_short=True)),
                                           ("vstd", "std", targets, u.bounds())):
            rows = [r for r in optsum if r["AnalysisName"].strip().lower() == name]
            xs = weights(optvalue, ids, name)
            check(len(rows) == len(wanted) == len(xs), f"{name}: a row per target ({len(rows)})")
            for k, (row, x) in enumerate(zip(rows, xs)):
                t, got = number(row["ConstraintRHS"]), number(row["OptObjective"])
                label = f"{name} target {k + 1} ({t:.8g})"
                if kind == "std":
                    want, _ = p.least_std(bounds, t / SCALE)
                    mine = math.sqrt(x @ p.S @ x) * SCALE
                    reached = p.mu @ x * SCALE >= t - 1e-9 * abs(t) - 1e-5 * np.abs(p.mu).sum() * SCALE
                else:
                    want, _ = p.largest_return(bounds, t / SCALE)
                    mine = p.mu @ x * SCALE
                    reached = math.sqrt(x @ p.S @ x) * SCALE <= t * (1 + 1e-8) + 1e-5 * np.sqrt(np.diag(p.S)).sum() * SCALE
                want *= SCALE
                check(got is not None and abs(got - want) <= RELATIVE * abs(want),
                      f"{label}: optimum {got!r} is scipy's {want!r} (relative {((got or 0) - want) / want:+.1e})")
                check(got is not None and abs(mine - got) <= 1e-6 * abs(got) and reached,
                      f"{label}: the weights written reach the target and have the optimum's measure ({mine!r})")
                check_feasible(p, label, x, bounds)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return report()


if __name__ == "__main__":
    sys.exit(main())
