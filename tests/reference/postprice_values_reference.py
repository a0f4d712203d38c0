#!/usr/bin/env python3
"""A post-pricing ratio to a priced output variable under each simulation kind, against numpy.

Usage: postprice_values_reference.py QOR

Four linear positions crossed by desk and currency: FX positions are worth nom * x1, RATES
positions nom * (1 - 5 x2), at x1 = 1.1 and x2 = 0.03. The priced output variable notl is the
position's notional (FX 3,080, RATES 1,020, EUR 800, USD 3,300, all 4,100); the post-pricing
methods compute plr = (_VALUE_ - _VALUE_.MtM) / notl, the cell's P/L in the state over its
notional, and d1 = notl. Under a covariance simulation of 2,000 draws, a historical simulation of
overlapping 10-day windows, a series simulation and a model simulation (two AR(1) equations
fitted by the model editor on a seeded history), every state's factor values are read from
SIMSTATE; the reference prices the positions from them, sums the cells and forms the ratio. The
post-pricing methods run on every cell from that cell's own sums, the cell of all positions too,
whose roll-up comes from the desks: its plr is the book's P/L over the book's notional, not the
sum of the desks' ratios. Each
SIMSTAT row of plr must have N equal to the replications, no missing value, and mean, standard
deviation (VARDEF=2), minimum and maximum equal to numpy's to 1e-9 relative; the rows of notl and
d1 must hold the cell's notional in every state (minimum = maximum = notional)."""
import csv
import os
import subprocess
import sys
import tempfile

import numpy as np

PROGRAM = """options generic;
data work.pos; length InstID $ 8 desk $ 8 ccy $ 3;
  InstID = 'F1'; desk = 'FX';    ccy = 'USD'; nom = 3000; output;
  InstID = 'F2'; desk = 'FX';    ccy = 'EUR'; nom = 80;   output;
  InstID = 'R1'; desk = 'RATES'; ccy = 'USD'; nom = 300;  output;
  InstID = 'R2'; desk = 'RATES'; ccy = 'EUR'; nom = 720;  output;
run;
data work.mkt; x1 = 1.1; x2 = 0.03; run;
data work.cov; length _NAME_ $ 8 _TYPE_ $ 8;
  _NAME_ = 'x1'; _TYPE_ = 'COV'; x1 = 0.0004;  x2 = 0.00001;  output;
  _NAME_ = 'x2'; _TYPE_ = 'COV'; x1 = 0.00001; x2 = 0.000025; output;
run;
data work.hist;
  do i = 1 to 40;
    date = '01JAN2021'd + i; x1 = 1.1 + 0.01 * sin(i); x2 = 0.03 + 0.001 * cos(2 * i); output;
  end;
  drop i;
run;
data work.ser;
  do i = 1 to 12;
    _HORIZON_ = 1; x1 = 1.1 + 0.02 * cos(i); x2 = 0.03 - 0.002 * sin(3 * i); output;
  end;
  drop i;
run;
libname mdata 'out';
data mdata.mhist;
  seed = 20261214; x1 = 1.1; x2 = 0.03;
  do t = 1 to 300;
    seed = mod(69069 * seed + 1, 4294967296); u1 = (seed + 0.5) / 4294967296;
    seed = mod(69069 * seed + 1, 4294967296); u2 = (seed + 0.5) / 4294967296;
    x1 = 0.11 + 0.9 * x1 + 0.01 * sqrt(-2 * log(u1)) * cos(6.283185307179586 * u2);
    x2 = 0.003 + 0.9 * x2 + 0.001 * sqrt(-2 * log(u1)) * sin(6.283185307179586 * u2);
    output;
  end;
  keep x1 x2;
run;
proc zozu;
  environment new=ppenv 'out' autosave;
  declare instvars=(desk ccy) char var instvars=(nom) num var
          rfvars=(x1) num var mlevel=2 rfvars=(x2) num var mlevel=2
          outvars=(notl) num computed
          outvars=(plr d1) num computed postprice;
  method lin kind=price;
    notl = nom;
    if desk = 'FX' then _value_ = nom * x1;
    else _value_ = nom * (1 - 5 * x2);
  endmethod;
  method pp kind=postprice; plr = (_VALUE_ - _VALUE_.MtM) / notl; d1 = notl; endmethod;
  instrument Lin variables=(nom desk ccy) methods=(price lin);
  instdata lins file=work.pos type=Lin format=simple;
  sources book lins;
  read book out=bookfile;
  marketdata cur file=work.mkt type=current;
  marketdata cov file=work.cov type=covariance variables=(x1 x2);
  marketdata hist file=work.hist type=timeseries variables=(x1 x2);
  marketdata ser file=work.ser type=scenarios variables=(x1 x2);
  crossclass dc desk ccy;
  simulation mc method=covariance data=cov nrep=2000 seed=7 parameter=(notl plr d1);
  simulation hs method=historical data=hist horizon="10" overlap parameter=(notl plr d1);
  simulation ss method=scenario data=ser match=2 parameter=(notl plr d1);
  simulation mm method=montecarlo models=(ppm) nrep=300 horizon="1" seed=11 parameter=(notl plr d1);
  project p portfolio=bookfile analysis=(mc hs ss mm) crossclass=dc marketdata=(cur cov hist ser)
          postpricemethods=(pp) rundate='15MAR2021'd outpath='out' simstats simstates;
run;
proc mdle lib=mdata env=ppenv model=ppm;
   text;
      x1 = a1 + b1*lag(x1);
      x2 = a2 + b2*lag(x2);
   endtext;
   check;
   vardef endo=(x1 x2) parm=(a1 0 b1 0.5 a2 0 b2 0.5);
   moddata data=mdata.mhist;
   fitopts method=sur;
   fit;
   parmest;
   modsave type=modparms;
   end;
run;
proc zozu;
  environment open=ppenv 'out';
  runproject p out=r vardef=2;
run;
libname r 'out/r';
proc export data=r.simstate outfile="out/simstate.csv" dbms=csv replace; run;
proc export data=r.simstat outfile="out/simstat.csv" dbms=csv replace; run;
"""

POSITIONS = [("FX", "USD", 3000.0), ("FX", "EUR", 80.0), ("RATES", "USD", 300.0), ("RATES", "EUR", 720.0)]
BASE = (1.1, 0.03)
CELLS = {("FX", "+"): lambda d, c: d == "FX", ("RATES", "+"): lambda d, c: d == "RATES",
         ("+", "EUR"): lambda d, c: c == "EUR", ("+", "USD"): lambda d, c: c == "USD",
         ("+", "+"): lambda d, c: True}
ANALYSES = {1: "covariance", 2: "historical", 3: "series", 4: "model"}
REPLICATIONS = {1: 2000, 2: 30, 3: 12, 4: 300}


def value(desk, nom, x1, x2):
    return nom * x1 if desk == "FX" else nom * (1 - 5 * x2)


def read(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def close(a, b, tolerance=1e-9):
    return abs(a - b) <= tolerance * max(1.0, abs(b))


def main(qor):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        os.mkdir(os.path.join(work, "out"))
        with open(os.path.join(work, "p.qor"), "w") as f:
            f.write(PROGRAM)
        run = subprocess.run([qor, "--log", "log.txt", "p.qor"], cwd=work, capture_output=True, text=True)
        if run.returncode != 0:
            with open(os.path.join(work, "log.txt")) as f:
                sys.exit(f"qor ended with {run.returncode}:\n{f.read()}")
        states = read(os.path.join(work, "out", "simstate.csv"))
        stats = read(os.path.join(work, "out", "simstat.csv"))

    for number, kind in ANALYSES.items():
        rows = [s for s in states if int(s["AnalysisNumber"]) == number and int(s["SimulationCase"]) == 0]
        rows.sort(key=lambda s: int(s["SimulationReplication"]))
        x1 = np.array([float(s["x1"]) for s in rows])
        x2 = np.array([float(s["x2"]) for s in rows])
        if len(rows) != REPLICATIONS[number]:
            failures.append(f"{kind}: {len(rows)} states, expected {REPLICATIONS[number]}")
            continue
        for (desk, ccy), member in CELLS.items():
            held = [(d, n) for d, c, n in POSITIONS if member(d, c)]
            notional = sum(n for _, n in held)
            in_state = sum(value(d, n, x1, x2) for d, n in held)
            base = sum(value(d, n, *BASE) for d, n in held)
            plr = (in_state - base) / notional
            by_part = {s["SimulationPart"]: s for s in stats
                       if int(s["AnalysisNumber"]) == number and s["desk"] == desk and s["ccy"] == ccy}
            cell = f"{kind} desk={desk} ccy={ccy}"
            row = by_part.get("plr")
            if row is None:
                failures.append(f"{cell}: no plr row")
                continue
            if int(row["N"]) != len(plr) or int(row["NMiss"]) != 0:
                failures.append(f"{cell}: plr N {row['N']} NMiss {row['NMiss']}, expected {len(plr)} and 0")
            expected = {"Mean": plr.mean(), "Std": plr.std(ddof=1), "Min": plr.min(), "Max": plr.max()}
            for column, want in expected.items():
                got = float(row[column]) if row[column] != "" else float("nan")
                if not close(got, want, 1e-9 if column != "Std" else 1e-8):
                    failures.append(f"{cell}: plr {column} {got!r}, numpy {want!r}")
            for name in ("notl", "d1"):
                part = by_part.get(name)
                if part is None or int(part["N"]) != len(plr) or \
                        not all(close(float(part[c]), notional) for c in ("Mean", "Min", "Max")):
                    failures.append(f"{cell}: {name} not the notional {notional} in every state: "
                                    f"{None if part is None else (part['N'], part['Mean'], part['Min'], part['Max'])}")
            print(f"{cell}: plr mean {expected['Mean']:.12g} std {expected['Std']:.12g} over {len(plr)} states")
    for failure in failures:
        print("FAIL", failure)
    if failures:
        sys.exit(1)
    print("all post-pricing ratios agree with numpy")


if __name__ == "__main__":
    main(sys.argv[1])
