#!/usr/bin/env python3
"""The peer of bench_optimisation's minimum-variance frontier: loads the scenario values the
benchmark wrote (raw little-endian doubles, draws x cells) and the return targets, then, on the
clock, forms the covariance with divisor N and solves min x'Sx subject to sum x = 1, mu'x >= t
and 0 <= x <= 1 for every target with scipy.optimize.minimize(method='SLSQP'), giving it the
analytic gradient 2Sx and the constant Jacobians of both constraints, each solve from x = 0 as
the engine starts. Writes the seconds on the clock and each target's optimal standard deviation
to minvar_scipy.csv. Arguments: the directory, the number of draws and cells, and SLSQP's ftol."""
import sys
import time

import numpy as np
from scipy.optimize import minimize

directory, draws, n, ftol = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
r = np.fromfile(directory + "/minvar_scenarios.bin", dtype="<f8").reshape(draws, n)
targets = np.fromfile(directory + "/minvar_targets.bin", dtype="<f8")
ones = np.ones(n)
bounds = [(0.0, 1.0)] * n

t0 = time.perf_counter()
mu = r.mean(axis=0)
centred = r - mu
s = centred.T @ centred / draws
objectives = []
for t in targets:
    constraints = [
        {"type": "eq", "fun": lambda x: x.sum() - 1.0, "jac": lambda x: ones},
        {"type": "ineq", "fun": lambda x, t=t: mu @ x - t, "jac": lambda x: mu},
    ]
    res = minimize(lambda x: x @ s @ x, np.zeros(n), jac=lambda x: 2.0 * (s @ x), method="SLSQP",
                   bounds=bounds, constraints=constraints, options={"ftol": ftol, "maxiter": 3000})
    if not res.success:
        sys.exit("SLSQP at target %.17g: %s" % (t, res.message))
    objectives.append(np.sqrt(max(res.fun, 0.0)))
seconds = time.perf_counter() - t0

with open(directory + "/minvar_scipy.csv", "w") as f:
    f.write("seconds,%.9f\n" % seconds)
    for t, o in zip(targets, objectives):
        f.write("%.17g,%.17g\n" % (t, o))
