#!/usr/bin/python3
"""Reference values of tests/e2e/simulation_var.qor, computed with numpy and scipy.

Series simulation: one additive factor moved by the changes -10..9 gives P/L values -10..9; at
ALPHA 0.125 the value at risk under PCTLDEF 1 to 5 is the negated 0.125-quantile by numpy's
interpolated_inverted_cdf, (closest observation), inverted_cdf, weibull and averaged_inverted_cdf;
expected shortfall is the negated mean of the values strictly below that quantile. PCTLDEF 2 takes
the observation nearest m = n p (1-based) and, at a fraction of exactly one half, the even
position; numpy's closest_observation breaks that tie at n p - 1/2 instead (x(3) for m = 2.5,
where PCTLDEF 2 takes x(2)), so it is computed here by its own rule.

Covariance simulation: the P/L of 100 x1 - 50 x2 with additive factors and
cov = [[0.04, 0.006], [0.006, 0.09]] is normal with variance 565, so VaR at ALPHA 0.05 is
1.6448536 * sqrt(565). Given the CSV files the e2e test exports (run it with the exported
directory as the argument), the script checks that the one-thread and eight-thread runs wrote
the same bytes, recomputes VaR, ES and the moments from the SIMVALUE rows with numpy, and
compares them with the SIMSTAT row and with the closed form (within 3%).
Run: python3 tests/reference/simulation_var_reference.py [directory with simstat_1.csv ...]
"""
import csv
import sys

import numpy as np
from scipy import stats

METHODS = ["interpolated_inverted_cdf", None, "inverted_cdf", "weibull", "averaged_inverted_cdf"]


def closest_observation(values, p):
    x = np.sort(values)
    position = int(np.round(x.size * p))        # numpy rounds exact halves to the even number
    return x[min(max(position, 1), x.size) - 1]


def quantile(values, p, method):
    if method is None:
        return closest_observation(values, p)
    return np.quantile(values, p, method=method)


def var_es(values, alpha, method):
    q = quantile(values, alpha, method)
    tail = values[values < q]
    return -q, (-tail.mean() if tail.size else float("nan"))


def series():
    pl = np.arange(-10.0, 10.0)
    print("series simulation, ALPHA 0.125")
    for k, method in enumerate(METHODS, start=1):
        var, es = var_es(pl, 0.125, method)
        median = quantile(pl, 0.5, method)
        print(f"  PCTLDEF {k}: VaR {var:.17g}  ES {es:.17g}  median {median:.17g}")
    print(f"  mean {pl.mean():.17g}  std (VARDEF 1) {pl.std(ddof=0):.17g}  std (VARDEF 2) {pl.std(ddof=1):.17g}")
    print(f"  skewness {stats.skew(pl):.17g}  kurtosis (VARDEF 1) {stats.kurtosis(pl):.17g}"
          f"  kurtosis (VARDEF 2) {stats.kurtosis(pl, bias=False):.17g}")


def stressed_series():
    # tests/e2e/simulation_options.qor: STRESS=2 takes each additive change twice, so the P/L values
    # are 2 * (-10..9); a historical or series ratio would be squared instead.
    pl = 2 * np.arange(-10.0, 10.0)
    var, es = var_es(pl, 0.125, METHODS[0])
    print(f"series simulation with STRESS=2, ALPHA 0.125, PCTLDEF 1: VaR {var:.17g}  ES {es:.17g}"
          f"  std (VARDEF 2) {pl.std(ddof=1):.17g}  min {pl.min():.17g}  max {pl.max():.17g}")


def rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def covariance(directory):
    exact = stats.norm.ppf(0.95) * np.sqrt(565.0)
    print(f"covariance simulation: closed-form VaR {exact:.17g} (1.6448536 * sqrt(565))")
    if directory is None:
        return 0
    failures = 0
    for name in ("simstat", "simvalue"):
        one = open(f"{directory}/{name}_1.csv", "rb").read()
        eight = open(f"{directory}/{name}_8.csv", "rb").read()
        same = one == eight
        failures += not same
        print(f"  {name}: one thread and eight threads wrote {'the same' if same else 'DIFFERENT'} bytes")
    stat = rows(f"{directory}/simstat_1.csv")[0]
    values = rows(f"{directory}/simvalue_1.csv")
    column = next(c for c in values[0] if c.lower() in ("pl", "p/l", "value", "simvalue"))
    pl = np.array([float(r[column]) for r in values])
    var, es = var_es(pl, 0.05, METHODS[0])
    print(f"  {pl.size} replications: numpy VaR {var:.17g}  ES {es:.17g}  mean {pl.mean():.17g}"
          f"  std {pl.std(ddof=1):.17g}")
    print(f"  SIMSTAT VaR {float(stat['VaR']):.17g}  ES {float(stat['ES']):.17g}")
    within = abs(var / exact - 1) < 0.03
    failures += not within or abs(var - float(stat["VaR"])) > 1e-9 * abs(var)
    print(f"  VaR within 3% of the closed form: {within}")
    return failures


def main():
    series()
    stressed_series()
    sys.exit(1 if covariance(sys.argv[1] if len(sys.argv) > 1 else None) else 0)


if __name__ == "__main__":
    main()
