#!/usr/bin/env python3
"""The matrix the recipe wrote (out/covariance.csv) against numpy's sample covariance of the same
changes of levels.csv (differences for the rates, log returns for the share), to 1e-10 relative;
and the delta-normal VaR the engine gave with it (out/var.csv) against z sqrt(C_ACME) 1000 S, S
the last close, z = -probit(0.01). Given a path, writes that VaR there (expected/var.csv)."""
import csv
import math
import sys

import numpy as np

levels = list(csv.DictReader(open("levels.csv", newline="")))
x = np.array([[float(r["zr1"]), float(r["zr5"]), float(r["ACME"])] for r in levels])
changes = np.column_stack([np.diff(x[:, 0]), np.diff(x[:, 1]), np.diff(np.log(x[:, 2]))])
want = np.cov(changes, rowvar=False)          # divisor n - 1
names = ["zr1", "zr5", "ACME"]
got = {r["_NAME_"]: r for r in csv.DictReader(open("out/covariance.csv", newline=""))}
worst = 0.0
for i, a in enumerate(names):
    for j, b in enumerate(names):
        g = float(got[a][b])
        worst = max(worst, abs(g - want[i, j]) / abs(want[i, j]))
        if got[a]["_TYPE_"] != "COV":
            sys.exit("row %s: _TYPE_ %r" % (a, got[a]["_TYPE_"]))
z99 = 2.3263478740408408
var = z99 * math.sqrt(want[2, 2]) * 1000 * x[-1, 2]
if len(sys.argv) > 1:
    with open(sys.argv[1], "w") as f:
        f.write("VaR\n%r\n" % var)
    sys.exit(0)
got_var = float(next(csv.DictReader(open("out/var.csv", newline="")))["VaR"])
print("delta-normal VaR of 1000 ACME: engine %.10g, here %.10g" % (got_var, var))
worst = max(worst, abs(got_var - var) / var)
print("covariance of %d changes: largest relative difference from numpy %.2e" % (len(changes), worst))
sys.exit(0 if worst <= 1e-10 else 1)
