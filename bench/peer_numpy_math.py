#!/usr/bin/env python3
# The numpy peer of bench_deterministic_math: the cost per value of numpy's (and scipy's) exp, log,
# power, normal distribution function (scipy.special.ndtr), quantile (ndtri) and density (the
# formula a numpy user writes), over the same inputs as the benchmark's, in place, best of many
# repeats. Prints "name nanoseconds-per-value sum-of-results" lines (repr of the sum), or a single
# "skip <why>" line when numpy or scipy is not installed.
import os

for variable in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS", "NUMEXPR_NUM_THREADS"):
    os.environ.pop(variable, None)

import sys  # noqa: E402
import time  # noqa: E402

try:
    import numpy as np
    from scipy.special import ndtr, ndtri
except ImportError as missing:
    print("skip", missing)
    sys.exit(0)

N = int(sys.argv[1]) if len(sys.argv) > 1 else 16384
GOLDEN = 0.6180339887498949


def inputs(lo, hi):
    """lo + (hi - lo) * frac(i * golden): the benchmark computes the same doubles."""
    return lo + (hi - lo) * np.fmod(np.arange(N, dtype=np.float64) * GOLDEN, 1.0)


def best(f, repeats=400):
    f()
    t = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        f()
        t = min(t, time.perf_counter() - start)
    return t / N * 1e9


out = np.empty(N)
x_exp, x_log = inputs(-20.0, 20.0), inputs(1e-3, 1e3)
x_base, x_power = inputs(0.5, 2.0), inputs(-30.0, 30.0)
x_normal, p = inputs(-8.0, 8.0), inputs(1e-12, 1.0 - 1e-12)
c = 1.0 / np.sqrt(2.0 * np.pi)


def density():
    np.multiply(x_normal, x_normal, out=out)
    np.multiply(out, -0.5, out=out)
    np.exp(out, out=out)
    np.multiply(out, c, out=out)


cases = [
    ("exp", lambda: np.exp(x_exp, out=out)),
    ("log", lambda: np.log(x_log, out=out)),
    ("pow", lambda: np.power(x_base, x_power, out=out)),
    ("normal_cdf", lambda: ndtr(x_normal, out=out)),
    ("normal_quantile", lambda: ndtri(p, out=out)),
    ("normal_density", density),
]
for name, f in cases:
    ns = best(f)
    f()
    print(name, "%.4f" % ns, repr(float(out.sum())))
