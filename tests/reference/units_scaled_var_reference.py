#!/usr/bin/env python3
"""Value at risk must not depend on the units of the risk factors. Two positions over five
additive factors (measurement level 2):
- S, a rates steepener worth 1e8 (r10 - r2), both rates in decimals moving 5 bp a day with
  correlation 0.98 (covariance 2.5e-7 and 2.45e-7): positive definite, but the second pivot of
  its Cholesky factor, 2.5e-7 (1 - 0.98^2) = 9.9e-9, is a small number in these units;
- T, a three-factor book worth 2e6 x1 - 1e6 x2 + 3e6 x3 with daily volatilities 0.004, 0.006
  and 0.003 and correlations 0.5, -0.3 and 0.2.
The same book is run with every factor rescaled by s from 1e-4 to 1e4: market values x s, the
covariance x s^2, histories and changes x s, and the pricing method reads x / s; and once more
with each factor rescaled by its own amount (r10 x1e-4, r2 x1e4, x1 x1e2, x2 x1e-2, x3 x1), its
position's coefficient divided by it. Under PIVOT the factorisation then meets the rows in
another order of size, yet with the same seed it gives the same draws of P/L. Each run holds a
covariance simulation (pivoting, the default, and NOPIVOT; 20,000 draws, one seed), a historical
simulation over 300 days of history, a series simulation over the same 299 daily changes, a
model Monte Carlo simulation of a random walk of the five factors whose innovation covariance is
the matrix (COVDATA=), and a delta-normal analysis, all at ALPHA 0.01.

Compared, for each position:
- across the scales, every analysis's VaR (and Std for the simulations) is the one of s = 1 to
  1e-9 relative;
- delta-normal: VaR = z(0.99) sqrt(w' C w) in numpy (23,263.48 for S) to 1e-9;
- historical and series: VaR (PCTLDEF 1, numpy's interpolated_inverted_cdf of the P/L at 0.01,
  negated), Mean and Std (divisor n - 1) of the P/L that numpy computes from the unscaled history,
  to 1e-9;
- covariance and model simulation: Std within 4 standard errors (sigma / sqrt(2 (N - 1))) of
  sigma = sqrt(w' C w), and VaR within 4 standard errors of the 0.01 quantile of N draws
  (sqrt(p (1 - p) / N) / phi(z) sigma) of z(0.99) sigma.
Usage: units_scaled_var_reference.py QOR
"""
import csv
import os
import subprocess
import sys
import tempfile
from statistics import NormalDist

import numpy as np

MIXED = (1e-4, 1e4, 1e2, 1e-2, 1.0)
SCALES = [1e-4, 1e-2, 1.0, 1e2, 1e4, MIXED]
ALPHA = 0.01
N = 20000
DAYS = 300
NAMES = ["r10", "r2", "x1", "x2", "x3"]
BASE = np.array([0.03, 0.025, 1.2, 0.8, 1.5])
VOLS = np.array([0.0005, 0.0005, 0.004, 0.006, 0.003])
CORR = np.array([[1.0, 0.98, 0, 0, 0],
                 [0.98, 1.0, 0, 0, 0],
                 [0, 0, 1.0, 0.5, -0.3],
                 [0, 0, 0.5, 1.0, 0.2],
                 [0, 0, -0.3, 0.2, 1.0]])
COV = np.outer(VOLS, VOLS) * CORR
WEIGHTS = {"S": np.array([1e8, -1e8, 0, 0, 0]), "T": np.array([0, 0, 2e6, -1e6, 3e6])}
SIMULATIONS = ["mc", "mcn", "hs", "ser", "mm"]
Z = NormalDist().inv_cdf(1 - ALPHA)


def history():
    """300 days of correlated daily moves from a fixed seed, in the unscaled units."""
    rng = np.random.default_rng(20261214)
    moves = rng.standard_normal((DAYS - 1, 5)) @ np.linalg.cholesky(COV).T
    return BASE + np.vstack([np.zeros(5), np.cumsum(moves, axis=0)])


def write_csv(path, header, rows):
    with open(path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(header)
        for row in rows:
            w.writerow([repr(v) if isinstance(v, float) else v for v in row])


def program(s):
    return f"""options generic;
proc import datafile="cur.csv" out=work.cur dbms=csv replace; run;
proc import datafile="cov.csv" out=work.cov dbms=csv replace; run;
proc import datafile="histraw.csv" out=work.histraw dbms=csv replace; run;
proc import datafile="chg.csv" out=work.chg dbms=csv replace; run;
proc import datafile="pos.csv" out=work.pos dbms=csv replace; run;
libname udata 'out';
data udata.hist; set work.histraw; date = '01JAN2020'd + day; drop day; run;
data udata.cvd; set work.cov; drop _TYPE_; run;
proc zozu;
  environment new=uenv 'out' autosave;
  declare rfvars=(r10 r2 x1 x2 x3) num var mlevel=2 instvars=(a1 a2 b1 b2 b3 sc) num var;
  method lin kind=price; _value_ = (a1 * r10 + a2 * r2 + b1 * x1 + b2 * x2 + b3 * x3) / sc; endmethod;
  instrument Lin variables=(a1 a2 b1 b2 b3 sc) methods=(price lin);
  instdata lins file=work.pos type=Lin format=simple;
  sources book lins;
  read book out=bookfile;
  crossclass byInst InstID;
  marketdata cur file=work.cur type=current;
  marketdata cov file=work.cov type=covariance variables=(r10 r2 x1 x2 x3);
  marketdata hist file=udata.hist type=timeseries variables=(r10 r2 x1 x2 x3) interval=day;
  marketdata chg file=work.chg type=changes variables=(r10 r2 x1 x2 x3);
  marketdata cvd file=udata.cvd type=covariance;
run;
proc mdle lib=udata env=uenv model=walk;
   text;
      r10 = lag(r10); r2 = lag(r2); x1 = lag(x1); x2 = lag(x2); x3 = lag(x3);
   endtext;
   vardef endo=(r10 r2 x1 x2 x3);
   moddata data=udata.hist;
   fitopts method=ols;
   fit;
   modsave type=modparms;
   end;
run;
proc zozu;
  environment open=uenv 'out';
  simulation mc method=covariance data=cov nrep={N} seed=4711;
  simulation mcn method=covariance data=cov nrep={N} seed=4711 nopivot;
  simulation hs method=historical data=hist horizon="1" interval=day overlap;
  simulation ser method=scenario data=chg horizon="1" match=0;
  simulation mm method=montecarlo models=(walk) covdata=cvd nrep={N} horizon="1" seed=4711;
  deltanormal dn data=cov;
  project pmc portfolio=bookfile analysis=mc crossclass=byInst marketdata=(cur cov)
          rundate='15MAR2021'd outpath='out' simstats alpha={ALPHA};
  project pmcn portfolio=bookfile analysis=mcn crossclass=byInst marketdata=(cur cov)
          rundate='15MAR2021'd outpath='out' simstats alpha={ALPHA};
  project phs portfolio=bookfile analysis=hs crossclass=byInst marketdata=(cur hist)
          rundate='15MAR2021'd outpath='out' simstats alpha={ALPHA};
  project pser portfolio=bookfile analysis=ser crossclass=byInst marketdata=(cur chg)
          rundate='15MAR2021'd outpath='out' simstats alpha={ALPHA};
  project pmm portfolio=bookfile analysis=mm crossclass=byInst marketdata=(cur)
          rundate='15MAR2021'd outpath='out' simstats alpha={ALPHA};
  project pdn portfolio=bookfile analysis=dn crossclass=byInst marketdata=(cur cov)
          rundate='15MAR2021'd outpath='out' alpha={ALPHA};
  runproject pmc out=mc;
  runproject pmcn out=mcn;
  runproject phs out=hs;
  runproject pser out=ser;
  runproject pmm out=mm;
  runproject pdn out=dn;
run;
""" + "".join(f"""libname {a} 'out/{a}';
proc export data={a}.simstat outfile="out/{a}.csv" dbms=csv replace; run;
""" for a in SIMULATIONS) + """libname dn 'out/dn';
proc export data=dn.dvar outfile="out/dn.csv" dbms=csv replace; run;
"""


def label(s):
    return "mixed" if isinstance(s, tuple) else f"{s:g}"


def run(qor, s, hist, work):
    if isinstance(s, tuple):
        # Each factor in its own units: the coefficients carry the scales, the divisor is 1.
        v = np.array(s)
        coefficients = {b: [float(x) for x in w / v] for b, w in WEIGHTS.items()}
        divisor = 1.0
    else:
        v = np.full(5, s)
        coefficients = {b: [float(x) for x in w] for b, w in WEIGHTS.items()}
        divisor = s
    write_csv(os.path.join(work, "cur.csv"), NAMES, [list(BASE * v)])
    write_csv(os.path.join(work, "cov.csv"), ["_NAME_", "_TYPE_"] + NAMES,
              [[n, "COV"] + list(COV[i] * v[i] * v) for i, n in enumerate(NAMES)])
    write_csv(os.path.join(work, "histraw.csv"), ["day"] + NAMES,
              [[d] + list(hist[d] * v) for d in range(DAYS)])
    write_csv(os.path.join(work, "chg.csv"), NAMES, list(np.diff(hist * v, axis=0)))
    write_csv(os.path.join(work, "pos.csv"), ["InstID", "a1", "a2", "b1", "b2", "b3", "sc"],
              [[b] + coefficients[b] + [divisor] for b in WEIGHTS])
    with open(os.path.join(work, "units.qor"), "w") as f:
        f.write(program(s))
    log = os.path.join(work, "units.log")
    done = subprocess.run([qor, "--log", log, "units.qor"], cwd=work)
    text = open(log).read()
    if done.returncode != 0:
        print("".join(line + "\n" for line in text.splitlines() if "ERROR" in line))
        print(f"qor ended with {done.returncode} at scale {label(s)}  FAILED")
    results = {}
    for a in SIMULATIONS + ["dn"]:
        path = os.path.join(work, "out", f"{a}.csv")
        if not os.path.exists(path):
            continue
        with open(path, newline="") as f:
            for row in csv.DictReader(f):
                if row.get("InstID", "").strip() in WEIGHTS:
                    results[(a, row["InstID"].strip())] = {k: float(row[k]) for k in ("VaR", "Std", "Mean")
                                                           if k in row and row[k] not in ("", ".")}
    return results, done.returncode


def main():
    qor = os.path.abspath(sys.argv[1])
    hist = history()
    failures = []

    def check(label, got, want, tolerance):
        ok = got is not None and abs(got - want) <= tolerance
        if got is None:
            print(f"{label}: no result  FAILED")
            failures.append(label)
            return
        print(f"{label}: {got:.10g} (reference {want:.10g}, tolerance {tolerance:.3g}){'' if ok else '  FAILED'}")
        if not ok:
            failures.append(label)

    by_scale = {}
    for s in SCALES:
        with tempfile.TemporaryDirectory() as work:
            os.mkdir(os.path.join(work, "out"))
            by_scale[s], code = run(qor, s, hist, work)
            if code != 0:
                failures.append(f"run at scale {label(s)}")

    def got(s, a, book, k):
        return by_scale[s].get((a, book), {}).get(k)

    for book, w in WEIGHTS.items():
        sigma = float(np.sqrt(w @ COV @ w))
        pl = np.diff(hist, axis=0) @ w
        exact = {"VaR": -np.quantile(pl, ALPHA, method="interpolated_inverted_cdf"),
                 "Mean": pl.mean(), "Std": pl.std(ddof=1)}
        for s in SCALES:
            check(f"{book} s={label(s)} delta-normal VaR", got(s, "dn", book, "VaR"), Z * sigma, 1e-9 * Z * sigma)
            for a in ("hs", "ser"):
                for k in ("VaR", "Mean", "Std"):
                    check(f"{book} s={label(s)} {a} {k}", got(s, a, book, k), exact[k], 1e-9 * abs(exact[k]) + 1e-9 * sigma)
            for a in ("mc", "mcn", "mm"):
                se_std = sigma / np.sqrt(2 * (N - 1))
                check(f"{book} s={label(s)} {a} Std", got(s, a, book, "Std"), sigma, 4 * se_std)
                se_q = np.sqrt(ALPHA * (1 - ALPHA) / N) / NormalDist().pdf(Z) * sigma
                check(f"{book} s={label(s)} {a} VaR", got(s, a, book, "VaR"), Z * sigma, 4 * se_q)
                for k in ("VaR", "Std"):
                    one = got(1.0, a, book, k)
                    if s != 1.0 and one is not None:
                        check(f"{book} s={label(s)} {a} {k} against s=1", got(s, a, book, k), one, 1e-9 * abs(one))
    if failures:
        print(f"{len(failures)} FAILED")
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
