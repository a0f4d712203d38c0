#!/usr/bin/env python3
"""The extreme-value columns of SIMSTAT (TailIndex, VaREVT, CondExpectedLoss) against a Hill
estimate made here with numpy from the run's own SIMVALUE P/Ls, for EVTCUTOFF given on each of the
statements that take it and for the default.

Usage: evt_cutoff_reference.py QOR

One position worth 100 x1 (x1 additive, variance 0.04) under a covariance simulation of 997
replications at ALPHA=0.05. With a cut-off of c percent the tail holds k = trunc(997 c / 100)
order statistics (99 at 10, 49 by default, 9 at 1). The left tail's Hill estimate over the sorted
P/Ls x(0) <= ... <= x(996), around the median m (PCTLDEF 1: the mean of x(497) and x(498)):
    H = mean(ln(m - x(i)), i < k) - ln(m - x(k)),   alpha = 1 / H,
    q = m - (m - x(k)) (k / n / 0.05)^(1/alpha),     tail mean = m - (m - q) alpha / (alpha - 1).
VaREVT is the loss -q and CondExpectedLoss -tail mean, to 1e-9 relative; TailIndex is the tail's
share of the sample in percent, 100 k / n.
A cut-off that is not taken (every value giving the same k) fails the comparison."""
import csv
import os
import subprocess
import sys
import tempfile

import numpy as np

N = 997
PROGRAM = """options generic;
data work.pos; length InstID $ 8; InstID = 'P1'; qty = 1; run;
data work.mkt; x1 = 1; run;
data work.cov; length _NAME_ $ 8 _TYPE_ $ 8; _NAME_ = 'x1'; _TYPE_ = 'COV'; x1 = 0.04; run;
proc zozu;
  environment new=evt 'out' autosave;
  declare rfvars=(x1) num var mlevel=2 instvars=(qty) num var;
  method lin kind=price; _value_ = qty * 100 * x1; endmethod;
  instrument Lin variables=(qty) methods=(price lin);
  instdata lins file=work.pos type=Lin format=simple;
  sources book lins;
  read book out=bookfile;
  marketdata cur file=work.mkt type=current;
  marketdata cov file=work.cov type=covariance variables=(x1);
  simulation mc method=covariance data=cov nrep=997 seed=20 pl;
  project p portfolio=bookfile analysis=mc marketdata=(cur cov) rundate='15MAR2021'd outpath='out'
          simvalues evtstats alpha=0.05;
  project q portfolio=bookfile analysis=mc marketdata=(cur cov) rundate='15MAR2021'd outpath='out'
          simvalues evtstats alpha=0.05 evtcutoff=20;
  runproject p out=dflt;
  runproject p out=run10 evtcutoff=10;
  runproject q out=proj20;
  setoptions evtcutoff=1;
  project r portfolio=bookfile analysis=mc marketdata=(cur cov) rundate='15MAR2021'd outpath='out'
          simvalues evtstats alpha=0.05;
  runproject r out=set1;
run;
"""
EXPORT = """libname {run} 'out/{run}';
proc export data={run}.simstat outfile="out/{run}_simstat.csv" dbms=csv replace; run;
proc export data={run}.simvalue outfile="out/{run}_simvalue.csv" dbms=csv replace; run;
"""
RUNS = {"dflt": 5, "run10": 10, "proj20": 20, "set1": 1}


def read_csv(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def hill(pl, cutoff):
    x = np.sort(np.asarray(pl, dtype=float))
    n = len(x)
    k = n * cutoff // 100
    # PCTLDEF 1 at p = 0.5 and n odd: t = n / 2, weight 1/2 between the (t)th and (t + 1)th.
    m = 0.5 * (x[n // 2 - 1] + x[n // 2])
    d = m - x
    h = np.mean(np.log(d[:k])) - np.log(d[k])
    alpha = 1.0 / h
    q = m - (m - x[k]) * (k / n / 0.05) ** (1.0 / alpha)
    tail = m - (m - q) * alpha / (alpha - 1.0)
    return k, 100.0 * k / n, -q, -tail


def main():
    qor = os.path.abspath(sys.argv[1])
    failed = 0
    with tempfile.TemporaryDirectory() as work:
        os.mkdir(os.path.join(work, "out"))
        text = PROGRAM + "".join(EXPORT.format(run=run) for run in RUNS)
        with open(os.path.join(work, "evt.qor"), "w") as f:
            f.write(text)
        done = subprocess.run([qor, "--log", os.path.join(work, "evt.log"), "evt.qor"], cwd=work)
        if done.returncode != 0:
            print(open(os.path.join(work, "evt.log")).read())
            print(f"qor ended with {done.returncode}")
            return 1
        seen = {}
        for run, cutoff in RUNS.items():
            values = read_csv(os.path.join(work, "out", f"{run}_simvalue.csv"))
            stats = read_csv(os.path.join(work, "out", f"{run}_simstat.csv"))
            pl = [float(r["PL"]) for r in values]
            row = next(r for r in stats if r["SimulationPart"].strip() == "P/L")
            k, percent, var, es = hill(pl, cutoff)
            got = (float(row["TailIndex"]), float(row["VaREVT"]), float(row["CondExpectedLoss"]))
            want = (percent, var, es)
            ok = len(pl) == N and all(abs(g - w) <= 1e-9 * max(1.0, abs(w)) for g, w in zip(got, want))
            print(f"{run}: EVTCUTOFF={cutoff} k={k} TailIndex {got[0]:.10g} ({want[0]:.10g}) "
                  f"VaREVT {got[1]:.10g} ({want[1]:.10g}) CondExpectedLoss {got[2]:.10g} ({want[2]:.10g})"
                  f"{'' if ok else '  FAILED'}")
            failed |= not ok
            seen[run] = got[1]
        # The P/Ls are the same draws in every run: only the cut-off moves the estimate.
        if len(set(seen.values())) != len(seen):
            print("two cut-offs gave the same VaREVT: FAILED")
            failed = 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
