#!/usr/bin/env python3
"""Prints the 50-digit reference values of the normal law that tests/runtime/deterministic_math_test.cpp
checks: Phi(x), phi(x) and the quantile, each at the exact value of the double the test passes."""
import mpmath as mp

from normal_quantile import quantile

mp.mp.dps = 50


def show(label, values, f):
    print(label)
    for v in values:
        print("{%s, %s}," % (v, mp.nstr(f(mp.mpf(float(v))), 20)))


show("cdf", ["-37.5", "-30", "-20", "-10", "-5.6", "-1", "-0.6", "-0.2", "0.2", "0.6", "1", "3", "5.7", "8"], mp.ncdf)
show("density", ["-37.5", "-20", "-8.5", "-3", "-0.46875", "0", "0.3", "1.96", "7"], mp.npdf)
show("quantile", ["1e-300", "1e-200", "1e-100", "1e-50", "1e-30", "1e-20", "1e-17", "9.9e-17", "1e-16", "1e-10",
                  "0.001", "0.02425", "0.075", "0.3", "0.7", "0.925", "0.999", "0.999999999"], quantile)
