#!/usr/bin/env python3
"""The peer of bench_optimisation's expected-shortfall programme: loads the scenario matrix and the
means that the benchmark wrote (raw little-endian doubles), builds the same programme as the
sparse layout that PROC LINPROG reads (minimise VAR + sum Z_k / (alpha m) over weights X, budget
sum X = 1, 0 <= X <= 1, Z_k >= -(VAR + r_k . X), Z_k >= 0, mean return at least the target, VAR
free), solves it with scipy's linprog (HiGHS, one thread), and saves the weights and the objective
to es_scipy.csv. Arguments: the directory, the number of scenarios, assets, alpha and target."""
import sys

import numpy as np
import scipy.sparse as sp
from scipy.optimize import linprog

directory, m, n, alpha, target = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
r = np.fromfile(directory + "/scenarios.bin", dtype="<f8").reshape(m, n)
mu = np.fromfile(directory + "/means.bin", dtype="<f8")

# Columns: X (n), VAR, Z (m).
c = np.concatenate([np.zeros(n), [1.0], np.full(m, (1.0 / alpha) / m)])
# Scenario rows as <= rows: -(r_k . X) - VAR - Z_k <= 0; the return row: -(mu . X) <= -target.
scenario_rows = sp.hstack([sp.csr_matrix(-r), sp.csr_matrix(-np.ones((m, 1))), -sp.identity(m, format="csr")])
return_row = sp.csr_matrix(np.concatenate([-mu, [0.0], np.zeros(m)]))
a_ub = sp.vstack([scenario_rows, return_row], format="csc")
b_ub = np.concatenate([np.zeros(m), [-target]])
a_eq = sp.csr_matrix(np.concatenate([np.ones(n), [0.0], np.zeros(m)]))
bounds = [(0.0, 1.0)] * n + [(None, None)] + [(0.0, None)] * m
res = linprog(c, A_ub=a_ub, b_ub=b_ub, A_eq=a_eq, b_eq=[1.0], bounds=bounds, method="highs")
if res.status != 0:
    sys.exit("linprog: " + res.message)
with open(directory + "/es_scipy.csv", "w") as f:
    f.write("objective,%.17g\n" % res.fun)
    for j in range(n):
        f.write("X%d,%.17g\n" % (j + 1, res.x[j]))
