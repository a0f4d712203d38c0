#!/usr/bin/env python3
"""The draws of a covariance simulation under WISHART=6 against the law they must follow, with
numpy: each replication's normals z are replaced by W z, W the lower Bartlett factor of a Wishart
matrix of 6 degrees of freedom scaled by 1/6, so that the changes L W z keep the covariance
Sigma = L L' (the mean of W W' is the identity) and gain heavier tails.

Usage: wishart_reference.py QOR

Two additive factors with Sigma = [[0.04, 0.006], [0.006, 0.09]], 20,000 replications of one
horizon; the simulated states (SIMSTATE) give the changes d = x - x0.
- Mean of W W': every element of the sample covariance of d within 4 standard errors of Sigma
  (the standard error from the sample's own fourth moments).
- A moment against its closed form: the factor the pivoted Cholesky factor takes first (x1: every
  row keeps its whole variance before the first step, and the first row wins the tie) changes by
  L11 W11 z1, W11 = sqrt(chi2(6) / 6), whose kurtosis is
  3 E[W11^4] = 3 (1 + 2/6) = 4 (a normal's is 3). The sample kurtosis must lie within 4 standard
  errors of 4 (the standard error from the closed-form eighth moment, 105 E[W11^8]) and the
  same run without WISHART within 4 standard errors of 3.
The WISHART words alone (no degrees of freedom) take the factors' rank, 2, and say so with the
note that the rank exceeds the degrees of freedom asked for."""
import csv
import os
import subprocess
import sys
import tempfile

import numpy as np

N = 20000
DF = 6
SIGMA = np.array([[0.04, 0.006], [0.006, 0.09]])
PROGRAM = f"""options generic;
data work.pos; length InstID $ 8; InstID = 'P1'; qty = 1; run;
data work.mkt; x1 = 1; x2 = 2; run;
data work.cov; length _NAME_ $ 8 _TYPE_ $ 8;
  _NAME_ = 'x1'; _TYPE_ = 'COV'; x1 = 0.04; x2 = 0.006; output;
  _NAME_ = 'x2'; _TYPE_ = 'COV'; x1 = 0.006; x2 = 0.09; output;
run;
proc zozu;
  environment new=wis 'out' autosave;
  declare rfvars=(x1 x2) num var mlevel=2 instvars=(qty) num var;
  method lin kind=price; _value_ = qty * (x1 + x2); endmethod;
  instrument Lin variables=(qty) methods=(price lin);
  instdata lins file=work.pos type=Lin format=simple;
  sources book lins;
  read book out=bookfile;
  marketdata cur file=work.mkt type=current;
  marketdata cov file=work.cov type=covariance variables=(x1 x2);
  simulation wis method=covariance data=cov nrep={N} seed=7 wishart={DF} pl;
  simulation plain method=covariance data=cov nrep={N} seed=7 pl;
  simulation rank method=covariance data=cov nrep=100 seed=7 wishart pl;
  project pw portfolio=bookfile analysis=wis marketdata=(cur cov) rundate='15MAR2021'd outpath='out' simstates;
  project pp portfolio=bookfile analysis=plain marketdata=(cur cov) rundate='15MAR2021'd outpath='out' simstates;
  project pr portfolio=bookfile analysis=rank marketdata=(cur cov) rundate='15MAR2021'd outpath='out';
  runproject pw out=w;
  runproject pp out=p;
  runproject pr out=r;
run;
libname w 'out/w';
libname p 'out/p';
proc export data=w.simstate outfile="out/w.csv" dbms=csv replace; run;
proc export data=p.simstate outfile="out/p.csv" dbms=csv replace; run;
"""


def changes(path):
    with open(path, newline="") as f:
        rows = list(csv.DictReader(f))
    return np.array([[float(r["x1"]) - 1.0, float(r["x2"]) - 2.0] for r in rows])


def kurtosis(x):
    m2 = np.mean(x * x)
    return np.mean(x ** 4) / (m2 * m2)


def main():
    qor = os.path.abspath(sys.argv[1])
    failed = False
    with tempfile.TemporaryDirectory() as work:
        os.mkdir(os.path.join(work, "out"))
        with open(os.path.join(work, "wis.qor"), "w") as f:
            f.write(PROGRAM)
        log = os.path.join(work, "wis.log")
        done = subprocess.run([qor, "--log", log, "wis.qor"], cwd=work)
        text = open(log).read()
        if done.returncode != 0:
            print(text)
            print(f"qor ended with {done.returncode}")
            return 1
        d = changes(os.path.join(work, "out", "w.csv"))
        plain = changes(os.path.join(work, "out", "p.csv"))
    if len(d) != N or len(plain) != N:
        print(f"expected {N} simulated states, found {len(d)} and {len(plain)}: FAILED")
        return 1
    # The mean of W W': the sample covariance against Sigma, element by element.
    for i in range(2):
        for j in range(2):
            products = d[:, i] * d[:, j]
            se = products.std(ddof=1) / np.sqrt(N)
            ok = abs(products.mean() - SIGMA[i, j]) <= 4 * se
            failed |= not ok
            print(f"cov[{i},{j}] {products.mean():.6f} (Sigma {SIGMA[i, j]}, 4 se {4 * se:.6f})"
                  f"{'' if ok else '  FAILED'}")
    # The kurtosis of the first factor of the pivoted order (x1): 3 (1 + 2 / df) under Wishart.
    e4 = 3 * (1 + 2 / DF)
    e8 = 105 * DF * (DF + 2) * (DF + 4) * (DF + 6) / DF ** 4
    for name, sample, want, eighth in (("WISHART=6", d, e4, e8), ("no WISHART", plain, 3.0, 105.0)):
        se = np.sqrt((eighth - want * want) / N)
        k = kurtosis(sample[:, 0])
        ok = abs(k - want) <= 4 * se
        failed |= not ok
        print(f"kurtosis of x1, {name}: {k:.4f} (closed form {want:.4f}, 4 se {4 * se:.4f})"
              f"{'' if ok else '  FAILED'}")
    # WISHART alone: the degrees of freedom are the rank, 2, and the run says the rank exceeds 1.
    ok = "has rank 2, above the 1 Wishart degrees of freedom of analysis rank: 2 are used" in text
    print(f"note of the rank above the degrees of freedom asked for: {'found' if ok else 'missing  FAILED'}")
    failed |= not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
