#!/usr/bin/env python3
"""A universe of optimisation cells made from a fixed seed, for the value-at-risk limit's case and
its benchmark: CELLS instruments, each on a factor of its own (a1, a2, ...; current value 100)
whose covariance (of relative changes, daily moves near 1%) comes from a few market factors and a
part of its own; an instrument's value is
qty (s + c (s - 100)^2 / 100), s its factor and c a convexity in [-2, 3) (some have none), so the
cells' returns are skewed and their means differ. One cell per instrument (cross-classification
variable `cell`), bounds [0, 0.15] for every cell and a group row: the first ten cells at most 0.3.

write(directory, analyses, draws, cells, upper) writes data/cov.csv, data/pos.csv, data/mkt.csv, data/bds.csv,
data/lin.csv (bounds [0, upper], 0.15 unless given) and the program var_universe.qor, which runs a covariance simulation of `draws` draws
(seed 20261217) with the given OPTIMIZATION statements (text after the analysis name, which is the
key) and exports SIMSTATE, OPTSUM and OPTVALUE to data/scratch as states.csv, optsum.csv and
optvalue.csv.

Usage as a script: optimisation_var_universe.py DIRECTORY var|es CELLS DRAWS  (writes one of the
benchmark's two programs)"""
import os
import sys

import numpy as np

CELLS = 40
SEED = 20261217
MARKET_FACTORS = 4
UPPER = 0.15
GROUP_CAP = 0.3


def universe(cells=CELLS):
    """The factors' covariance (cells x cells), each instrument's quantity and convexity."""
    random = np.random.default_rng(SEED)
    loadings = random.normal(0.0, 0.006, size=(cells, MARKET_FACTORS))
    own = random.uniform(0.003, 0.012, size=cells)
    cov = loadings @ loadings.T + np.diag(own ** 2)
    qty = np.round(random.uniform(1.0, 20.0, size=cells), 2)
    convexity = np.where(random.uniform(size=cells) < 0.3, 0.0, np.round(random.uniform(-2.0, 3.0, size=cells), 3))
    return cov, qty, convexity


def names(cells=CELLS):
    return [f"C{j + 1:02d}" for j in range(cells)]


def scenario_matrix(states, cells=CELLS):
    """The cells' returns in each draw from the factors of SIMSTATE (rows of states.csv as dicts):
    each instrument's value over its current value, less 1."""
    _, qty, convexity = universe(cells)
    s = np.array([[float(r[f"a{j + 1}"]) for j in range(cells)] for r in states])
    value = s + convexity * (s - 100.0) ** 2 / 100.0
    return value / 100.0 - 1.0


def write(directory, analyses, draws, cells=CELLS, upper=UPPER):
    cov, qty, convexity = universe(cells)
    data = os.path.join(directory, "data")
    os.makedirs(os.path.join(data, "scratch"), exist_ok=True)
    factors = [f"a{j + 1}" for j in range(cells)]
    with open(os.path.join(data, "cov.csv"), "w") as f:
        f.write("_NAME_,_TYPE_," + ",".join(factors) + "\n")
        for j, name in enumerate(factors):
            f.write(f"{name},COV," + ",".join(repr(float(v)) for v in cov[j]) + "\n")
    with open(os.path.join(data, "mkt.csv"), "w") as f:
        f.write(",".join(factors) + "\n" + ",".join("100" for _ in factors) + "\n")
    with open(os.path.join(data, "pos.csv"), "w") as f:
        f.write("InstID,cell,qty,conv," + ",".join(f"w{j + 1}" for j in range(cells)) + "\n")
        for j, cell in enumerate(names(cells)):
            onehot = ["1" if i == j else "0" for i in range(cells)]
            f.write(f"P{j + 1},{cell},{qty[j]},{convexity[j]}," + ",".join(onehot) + "\n")
    with open(os.path.join(data, "bds.csv"), "w") as f:
        f.write("cell,LB,UB\n" + "".join(f"{cell},0,{upper}\n" for cell in names(cells)))
    with open(os.path.join(data, "lin.csv"), "w") as f:
        f.write("CName,CType,cell,CCoef\ngroup1,LE,,0.3\n" + "".join(f"group1,,{cell},1\n" for cell in names(cells)[:10]))
    s = " + ".join(f"w{j + 1}*a{j + 1}" for j in range(cells))
    statements = "\n".join(f"  optimization {name} simulation=sim {text};" for name, text in analyses.items())
    program = f"""options generic;
proc import datafile="data/cov.csv" out=work.cov dbms=csv replace; run;
proc import datafile="data/pos.csv" out=work.pos dbms=csv replace; run;
proc import datafile="data/mkt.csv" out=work.mkt dbms=csv replace; run;
proc import datafile="data/bds.csv" out=work.bds dbms=csv replace; run;
proc import datafile="data/lin.csv" out=work.lin dbms=csv replace; run;
proc zozu;
  declare rfvars=(a1-a{cells}) num var instvars=(cell) char var instvars=(qty conv w1-w{cells}) num var;
  method quad kind=price;
    s = {s};
    _value_ = qty * (s + conv * (s - 100) ** 2 / 100);
  endmethod;
  instrument Quad variables=(cell qty conv w1-w{cells}) methods=(price quad);
  instdata quads file=work.pos type=Quad format=simple;
  sources book quads;
  read book out=bookfile;
  marketdata cur file=work.mkt type=current;
  marketdata cov file=work.cov type=covariance variables=(a1-a{cells});
  crossclass byCell cell;
  simulation sim method=covariance data=cov nrep={draws} seed={SEED};
{statements}
  project p portfolio=bookfile analysis=(sim {' '.join(analyses)}) marketdata=(cur) rundate='15MAR2021'd
          crossclass=byCell simstates optsummary optvalues outpath='data/scratch';
  runproject p out=o1;
run;
libname o1 'data/scratch/o1';
proc export data=o1.simstate outfile="data/scratch/states.csv" dbms=csv replace raw; run;
proc export data=o1.optsum outfile="data/scratch/optsum.csv" dbms=csv replace raw; run;
proc export data=o1.optvalue outfile="data/scratch/optvalue.csv" dbms=csv replace raw; run;
"""
    with open(os.path.join(directory, "var_universe.qor"), "w") as f:
        f.write(program)
    return "var_universe.qor"


# The benchmark's two analyses of one size: the largest return at value-at-risk limits, and the least
# expected shortfall at as many return targets.
BENCH_ANALYSES = {
    "var": {"ovar": "objective=return subjectto=atrisk to=(0.002 0.0025 0.003) bounds=work.bds lincon=work.lin"},
    "es": {"omes": "obj=es st=return to=(0.0002 0.0003 0.0004) bounds=work.bds lincon=work.lin"},
}

if __name__ == "__main__":
    kind, cells, draws = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    sys.exit(0 if write(sys.argv[1], BENCH_ANALYSES[kind], draws, cells) else 1)
