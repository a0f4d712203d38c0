#!/usr/bin/env python3
"""50-digit values of tests/e2e/deterministic_functions.qor, checked against the bits its expected
file prints (each value as m * 2**e). The inputs are data/detfn_inputs.csv, each taken at the exact
value of its double. EXP, LOG and powers must be within 2 ulps, the normal law within 1e-13
relative (3e-13 below -30, where rounding x / sqrt 2 costs about x^2 ulps); a denormal
result within the smallest denormal.
Run it with the expected file as its argument; it prints each value and fails when one is off."""
import csv
import os
import sys

import mpmath as mp

from normal_quantile import quantile
from reference_check import printed_tables

mp.mp.dps = 50


def reference(fn, x, y):
    """The exact value and its relative tolerance."""
    ulp2 = 2 * 2.0 ** -52
    if fn == "EXP":
        return mp.exp(x), ulp2
    if fn == "LOG":
        return mp.log(x), ulp2
    if fn == "POW":
        return mp.power(x, y), ulp2
    tail = 3e-13 if x < -30 else 1e-13
    if fn == "PROBNORM":
        return mp.ncdf(x), tail
    if fn == "PROBIT":
        return quantile(x), 1e-13
    if fn == "PDF":
        return mp.npdf(x / y) / y, 1e-13
    if fn == "CDF":
        return mp.ncdf(x / y), tail
    if fn == "QUANTILE":
        return y * quantile(x), 1e-13
    raise ValueError(fn)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    inputs = os.path.join(here, "..", "e2e", "data", "detfn_inputs.csv")
    rows = printed_tables(sys.argv[1])["WORK.BITS"]
    printed = {r["InstID"]: r for r in rows}
    failed = False
    for case in csv.DictReader(open(inputs)):
        x, y = mp.mpf(float(case["x"])), mp.mpf(float(case["y"]))
        want, tolerance = reference(case["fn"], x, y)
        row = printed.get(case["InstID"])
        if row is None or row["m"] == ".":
            print("%-4s %-8s %-12s no value printed" % (case["InstID"], case["fn"], case["x"]))
            failed = True
            continue
        got = mp.mpf(int(row["m"])) * mp.mpf(2) ** int(row["e"])
        error = abs(got - want) / abs(want)
        ok = error <= tolerance
        if abs(want) < mp.mpf(2) ** -1022:   # a denormal result: within one step of the smallest
            ok = abs(got - want) <= mp.mpf(2) ** -1074
        failed = failed or not ok
        print("%-4s %-8s %-12s %-24s %-24s %.1e %s" % (case["InstID"], case["fn"], case["x"], mp.nstr(want, 17),
                                                        mp.nstr(got, 17), float(error), "ok" if ok else "OFF"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
