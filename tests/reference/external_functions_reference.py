#!/usr/bin/env python3
"""Values of tests/e2e/external_functions.qor, checked against the bits its expected file prints
(each value as m * 2**e), from the inputs in data/extfn_inputs.csv with 50-digit arithmetic:
hyp3(a, b, c) = sqrt(a^2 + b^2) exp(-c) + atan2(a, b) within 4 ulps (the C library's functions
are not correctly rounded), ptnorm = |(x, y)| + (n + 1) exactly for these inputs, iclamp with
missing values mapped to -1 and a result of -1 read as missing, cbrt within 1 ulp.
An argument
that C cannot take (missing without a mapping, an int out of range) or a result that overflows
gives no value (the method's own formula, HYP3M, too). Run it with the expected file as its argument; it fails when a value is off."""
import csv
import os
import sys

import mpmath as mp

from reference_check import printed_tables

mp.mp.dps = 50


def num(text):
    return None if text.strip() == "." else mp.mpf(float(text))


def overflows(v):
    return abs(v) >= mp.mpf(2) ** 1024


def reference(fn, x, y, z):
    """The exact value (None: no value) and its relative tolerance."""
    if fn in ("HYP3", "HYP3M"):
        if x is None or y is None or z is None:
            return None, 0
        if overflows(x * x) or overflows(y * y):
            return None, 0   # the square overflows in double arithmetic: no value
        return mp.sqrt(x * x + y * y) * mp.exp(-z) + mp.atan2(x, y), 4 * 2.0 ** -52
    if fn == "PTNORM":
        if x is None or y is None or z is None:
            return None, 0
        if overflows(x * x) or overflows(y * y):
            return None, 0
        return mp.sqrt(x * x + y * y) + z + 1, 2 * 2.0 ** -52
    if fn == "ICLAMP":
        k = -1 if x is None else x
        if abs(k) > 2 ** 31 - 1:
            return None, 0
        r = max(k, y)
        return (None if r == -1 else r), 0
    if fn == "CBRT":
        if x is None:
            return None, 0
        return (mp.cbrt(x) if x >= 0 else -mp.cbrt(-x)), 2.0 ** -52
    raise ValueError(fn)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    inputs = os.path.join(here, "..", "e2e", "data", "extfn_inputs.csv")
    rows = printed_tables(sys.argv[1])["WORK.BITS"]
    printed = {r["InstID"]: r for r in rows}
    failed = False
    for case in csv.DictReader(open(inputs)):
        x, y, z = num(case["x"]), num(case["y"]), num(case["z"])
        want, tolerance = reference(case["fn"], x, y, z)
        row = printed.get(case["InstID"])
        got = None if row is None or row["m"] == "." else mp.mpf(int(row["m"])) * mp.mpf(2) ** int(row["e"])
        if want is None or got is None:
            ok = want is None and got is None
        elif want == 0:
            ok = got == 0
        else:
            ok = abs(got - want) / abs(want) <= tolerance
        failed = failed or not ok
        print("%-4s %-7s %-24s %-24s %s" % (case["InstID"], case["fn"], mp.nstr(want, 17) if want is not None else ".",
                                             mp.nstr(got, 17) if got is not None else ".", "ok" if ok else "OFF"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
