#!/usr/bin/env python3
"""The optimisation over a generated universe of 60 instruments (tests/reference/optimisation_universe.py:
equities in three currencies over five sectors, government bonds, equity options; a covariance of
daily changes from a generated history; a covariance simulation of 2,000 draws) with bounds data
sets and a constraint data set of ten group rows, each problem checked with scipy on the run's
own draws (SIMVALUE: every cell's P/L in every draw over its current value).

A first run writes the draws; the targets are placed from them (between the least and the largest
reachable return or standard deviation, found with scipy), and a second run solves:
- vlong: minimum standard deviation at five return targets, long-only (weights in [0, 0.2]);
- vshort: the same long-short (weights in [-0.1, 0.2]);
- rshort: maximum return at five standard-deviation limits, long-short;
- ovar: minimum value at risk at one return target, long-only, once by the linear programmes and
  once under BRUTEVAROPT.
The engine chooses its default technique for 60 weights. Checked per target:
- the optimum equals scipy's (SLSQP from two starts, analytic gradients) to 1e-7 relative, and
  the written weights are the optimum's measure (their standard deviation or return over the draws),
  meet the bounds, the group rows and the target, and sum to 1 within the documented cut
  (weights below 1.053671212772351e-05 are written as 0);
- no target is left at the solver's acceptable level (598/8147) or unsolved (598/8142);
- value at risk: each answer is the value at risk of its own weights (the 0.05 quantile of the
  first percentile definition), the programmes' answer is at most the value at risk of the
  weights of least expected shortfall (scipy's linprog, HiGHS, on the scenario form), and the
  BRUTEVAROPT answer is at most the programmes'.

Usage: optimisation_universe_reference.py QOR"""
import math
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np
from scipy.optimize import linprog, minimize

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from optimisation_common import number, quantile  # noqa: E402
from optimisation_universe import Universe  # noqa: E402
from reference_check import check, csv_rows, report  # noqa: E402

CUT = 1.053671212772351e-05
ALPHA = 0.05
RELATIVE = 1e-7


def run(qor, work, name, text):
    with open(os.path.join(work, name + ".qor"), "w") as f:
        f.write(text)
    log = os.path.join(work, name + ".log")
    code = subprocess.call([qor, "--msgids", "--log", log, "--print", os.path.join(work, name + ".lst"),
                            name + ".qor"], cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    check(code == 0, f"{name}: qor ran (exit code {code})")
    with open(log) as f:
        return f.read()


class Problems:
    """The universe's problems over the scenario matrix R (draws x cells): SLSQP from two starts."""

    def __init__(self, u, R):
        self.u, self.R, self.n = u, R, R.shape[1]
        self.mu = R.mean(axis=0)
        dev = R - self.mu
        self.S = dev.T @ dev / len(R)        # the engine's divisor N
        A, lo, hi = u.group_matrix()
        self.A, self.lo, self.hi = A, lo, hi
        self.A_ub = np.vstack([A[np.isfinite(hi)], -A[np.isfinite(lo)]])
        self.b_ub = np.concatenate([hi[np.isfinite(hi)], -lo[np.isfinite(lo)]])
        self.rows = [{"type": "eq", "fun": lambda w: w.sum() - 1.0, "jac": lambda w: np.ones(self.n)},
                     {"type": "ineq", "fun": lambda w: self.b_ub - self.A_ub @ w, "jac": lambda w: -self.A_ub}]

    def minimise(self, f, g, extra, bounds):
        low, high = np.array([b[0] for b in bounds]), np.array([b[1] for b in bounds])
        best = None
        for start in (np.clip(self.u.current_weights(), low, high), np.full(self.n, 1.0 / self.n)):
            res = minimize(f, start, jac=g, method="SLSQP", bounds=bounds, constraints=self.rows + extra,
                           options={"ftol": 1e-16, "maxiter": 3000})
            if res.success and (best is None or res.fun < best.fun):
                best = res
        return best

    def least_std(self, bounds, target=None):
        extra = [] if target is None else [{"type": "ineq", "fun": lambda w: self.mu @ w - target,
                                             "jac": lambda w: self.mu}]
        res = self.minimise(lambda w: w @ self.S @ w, lambda w: 2 * self.S @ w, extra, bounds)
        return math.sqrt(res.fun), res.x

    def largest_return(self, bounds, limit=None):
        if limit is None:
            res = linprog(-self.mu, A_ub=self.A_ub, b_ub=self.b_ub, A_eq=np.ones((1, self.n)), b_eq=[1.0],
                          bounds=bounds, method="highs")
            return -res.fun, res.x
        risk = {"type": "ineq", "fun": lambda w: limit * limit - w @ self.S @ w, "jac": lambda w: -2 * self.S @ w}
        res = self.minimise(lambda w: -(self.mu @ w), lambda w: -self.mu, [risk], bounds)
        return -res.fun, res.x

    def least_shortfall_weights(self, bounds, target):
        """The weights of least expected shortfall at the return target: the scenario form
        VAR + (1/alpha)/m sum z, z_s >= -(VAR + r_s x), z >= 0, by HiGHS."""
        R, n = self.R, self.n
        m = len(R)
        width = n + 1 + m
        c = np.zeros(width)
        c[n], c[n + 1:] = 1.0, (1.0 / ALPHA) / m
        scen = np.hstack([-R, -np.ones((m, 1)), -np.eye(m)])
        groups = np.hstack([self.A_ub, np.zeros((len(self.A_ub), 1 + m))])
        ret = np.concatenate([-self.mu, np.zeros(1 + m)])
        res = linprog(c, A_ub=np.vstack([scen, groups, ret]), b_ub=np.concatenate([np.zeros(m), self.b_ub, [-target]]),
                      A_eq=np.concatenate([np.ones(n), np.zeros(1 + m)])[None, :], b_eq=[1.0],
                      bounds=list(bounds) + [(None, None)] + [(0, None)] * m, method="highs")
        return res.x[:n]


def weights(rows, ids, analysis):
    """OPTVALUE's optimal weights of an analysis: one array per target, in the order of ids."""
    by_inst = {}
    for row in rows:
        if row["AnalysisName"].strip().lower() == analysis and row["InstID"].strip() in ids:
            by_inst.setdefault(row["InstID"].strip(), []).append(number(row["OptWeight"]))
    count = len(by_inst[ids[0]])
    return [np.array([by_inst[i][k] if by_inst[i][k] is not None else np.nan for i in ids]) for k in range(count)]


def check_feasible(p, name, x, bounds):
    low, high = np.array([b[0] for b in bounds]), np.array([b[1] for b in bounds])
    check(abs(x.sum() - 1.0) <= CUT and np.all(x >= low - 1e-8) and np.all(x <= high + 1e-8) and
          np.all(p.A_ub @ x <= p.b_ub + 1e-8 + CUT),
          f"{name}: the weights sum to 1 ({x.sum() - 1:+.2e}) and meet the bounds and the group rows")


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
        check(R.shape == (2000, 60) and not np.isnan(R).any(), f"2,000 draws of 60 cells ({R.shape})")
        check(np.allclose(base, u.current_values(), rtol=1e-12), "the cells' current values are the book's")
        p = Problems(u, R)
        long_only, long_short = u.bounds(), u.bounds(long_short=True)

        # Targets between the least and the largest reachable return or standard deviation.
        plan = {}
        for key, bounds in (("long", long_only), ("short", long_short)):
            s_min, x_min = p.least_std(bounds)
            r_max, x_max = p.largest_return(bounds)
            r_min, s_max = p.mu @ x_min, math.sqrt(x_max @ p.S @ x_max)
            plan["v" + key] = ("std", [r_min + (r_max - r_min) * f for f in (0.1, 0.3, 0.5, 0.7, 0.9)], bounds)
            if key == "short":
                plan["rshort"] = ("return", [s_min + (s_max - s_min) * f for f in (0.002, 0.01, 0.03, 0.1, 0.3)],
                                  bounds)
        var_target = float(np.mean(plan["vlong"][1][1:3]))

        def to(values):
            return " ".join(repr(float(v)) for v in values)

        second = u.program(f"""  optimization vlong simulation=sim objective=std subjectto=return to=({to(plan['vlong'][1])})
               bounds=work.blong lincon=work.lincon;
  optimization vshort simulation=sim objective=std subjectto=return to=({to(plan['vshort'][1])})
               bounds=work.bshort lincon=work.lincon;
  optimization rshort simulation=sim objective=return subjectto=std to=({to(plan['rshort'][1])})
               bounds=work.bshort lincon=work.lincon;
  optimization ovar simulation=sim objective=atrisk subjectto=return to=({var_target!r})
               bounds=work.blong lincon=work.lincon;
  project po portfolio=bookfile analysis=(vlong vshort rshort ovar) marketdata=(cur) rundate='15MAR2021'd
          crossclass=byInst outpath='out' optsummary optvalues alpha={ALPHA};
  project pb portfolio=bookfile analysis=(ovar) marketdata=(cur) rundate='15MAR2021'd
          crossclass=byInst outpath='out' optsummary optvalues alpha={ALPHA};
  runproject po out=o;
  runproject pb out=b brutevaropt;""", "".join(f"""libname {lib} 'out/{lib}';
proc export data={lib}.optsum outfile="out/{lib}_optsum.csv" dbms=csv replace; run;
proc export data={lib}.optvalue outfile="out/{lib}_optvalue.csv" dbms=csv replace; run;
""" for lib in ("o", "b")))
        log = run(qor, work, "optimise", second)
        check("598/8147" not in log, "no target ended at the solver's acceptable level (598/8147)")
        check("598/8142" not in log, "every target was solved (no 598/8142)")

        optsum = csv_rows(os.path.join(work, "out", "o_optsum.csv"))
        optvalue = csv_rows(os.path.join(work, "out", "o_optvalue.csv"))
        for name, (kind, targets, bounds) in plan.items():
            rows = [r for r in optsum if r["AnalysisName"].strip().lower() == name]
            xs = weights(optvalue, ids, name)
            check(len(rows) == len(targets) == len(xs), f"{name}: a row per target ({len(rows)})")
            for k, (row, x) in enumerate(zip(rows, xs)):
                t, got = number(row["ConstraintRHS"]), number(row["OptObjective"])
                label = f"{name} target {k + 1} ({t:.6g})"
                # The written weights are cut below CUT: each cut weight moves a measure by at most
                # CUT times its slope (the mean, or sqrt(S_cc) for the standard deviation).
                cut = x == 0.0
                return_slack = CUT * np.abs(p.mu[cut]).sum()
                std_slack = CUT * np.sqrt(np.diag(p.S))[cut].sum()
                if kind == "std":
                    want, _ = p.least_std(bounds, t)
                    mine, slack = math.sqrt(x @ p.S @ x), std_slack
                    reached = p.mu @ x >= t - 1e-9 * max(1.0, abs(t)) - return_slack
                else:
                    want, _ = p.largest_return(bounds, t)
                    mine, slack = p.mu @ x, return_slack
                    reached = math.sqrt(x @ p.S @ x) <= t * (1 + 1e-8) + std_slack
                check(got is not None and abs(got - want) <= RELATIVE * abs(want),
                      f"{label}: optimum {got!r} is scipy's {want!r} "
                      f"(relative {((got or 0) - want) / want:+.1e})")
                check(got is not None and abs(mine - got) <= 1e-9 * abs(got) + slack and reached,
                      f"{label}: the weights written reach the target and have the optimum's measure ({mine!r})")
                check_feasible(p, label, x, bounds)

        # Value at risk: the programmes' answer and the search's under BRUTEVAROPT.
        x_es = p.least_shortfall_weights(long_only, var_target)
        var_es = -quantile(R @ x_es, ALPHA)
        answers = {}
        for lib in ("o", "b"):
            row = [r for r in csv_rows(os.path.join(work, "out", f"{lib}_optsum.csv"))
                   if r["AnalysisName"].strip().lower() == "ovar"][0]
            x = weights(csv_rows(os.path.join(work, "out", f"{lib}_optvalue.csv")), ids, "ovar")[0]
            got = number(row["OptObjective"])
            label = "ovar " + ("BRUTEVAROPT" if lib == "b" else "by the programmes")
            answers[lib] = got
            own = -quantile(R @ x, ALPHA)
            check(got is not None and abs(got - own) <= 1e-9 * abs(own) and p.mu @ x >= var_target - 1e-9,
                  f"{label}: value at risk {got!r} is that of its weights ({own!r}), which reach the return target")
            check_feasible(p, label, x, long_only)
        check(answers["o"] is not None and answers["o"] <= var_es * (1 + 1e-9),
              f"the programmes' value at risk {answers['o']!r} is at most that of the least-shortfall weights "
              f"of linprog ({var_es!r})")
        check(answers["b"] is not None and answers["o"] is not None and answers["b"] <= answers["o"] * (1 + 1e-12),
              f"BRUTEVAROPT's value at risk {answers['b']!r} is at most the programmes' ({answers['o']!r})")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return report()


if __name__ == "__main__":
    sys.exit(main())
