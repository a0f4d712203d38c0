#!/usr/bin/env python3
"""Checks tests/e2e/scoring_models.qor from its expected file, in 50 digits. The model is
odr = 1 / (1 + exp(-(a + b lev + c sigma + d grace))), fitted by least squares on the program's 40
observations; the log lists the estimates the fit saved (PARM of MODPARMS, every digit). Checks
that they are the least-squares fit (the gradient of the sum of squares vanishes there, relative
to the size of its terms) and that each printed score, RUN_SCORE() for counterparty k = 1..4 (the
first four observations, whose grace is 0 in the data, and the score's optional grace reads 0
anyway), equals the formula with those estimates within 5e-14 relative; L5's score is missing.
Run it with the expected file as its argument; it fails when one value is off."""
import re
import sys

import mpmath as mp

from reference_check import printed_tables

mp.mp.dps = 50


def observations():
    rows = []
    for i in range(1, 41):
        lev = mp.mpf("0.2") + mp.mpf("0.015") * i
        sigma = mp.mpf("0.1") + mp.mpf("0.04") * ((7 * i) % 11)
        grace = 1 if i % 5 == 0 else 0
        z = -4 + 3 * lev + 5 * sigma - mp.mpf("0.5") * grace + mp.mpf("0.05") * mp.sin(i)
        rows.append((lev, sigma, grace, 1 / (1 + mp.exp(-z))))
    return rows


def estimates(path):
    """The PARM items of the first specification the log lists."""
    found, inside = {}, False
    for line in open(path):
        if re.match(r"\s+\d+ PARM L ", line):
            inside = True
            continue
        if inside:
            m = re.match(r"\s+\d+ ([A-Z]) N (\S+)$", line)
            if not m:
                break
            found[m.group(1)] = mp.mpf(m.group(2))
    return found


def score(p, lev, sigma, grace):
    return 1 / (1 + mp.exp(-(p["A"] + p["B"] * lev + p["C"] * sigma + p["D"] * grace)))


def main():
    p = estimates(sys.argv[1])
    failed = sorted(p) != ["A", "B", "C", "D"]
    rows = observations()
    gradient, size = [mp.mpf(0)] * 4, [mp.mpf(0)] * 4
    for lev, sigma, grace, odr in rows:
        pred = score(p, lev, sigma, grace)
        slope = pred * (1 - pred)
        for j, x in enumerate((1, lev, sigma, grace)):
            gradient[j] += (odr - pred) * slope * x
            size[j] += abs((odr - pred) * slope * x)
    for j, name in enumerate("ABCD"):
        ok = abs(gradient[j]) <= 1e-9 * size[j]
        failed = failed or not ok
        print("gradient %s %.3e of %.3e %s" % (name, float(gradient[j]), float(size[j]), "ok" if ok else "OFF"))
    printed = printed_tables(sys.argv[1])["SRES.INSTVALS"]
    for k, row in enumerate(printed[:4]):
        lev, sigma, _, _ = rows[k]
        want = score(p, lev, sigma, 0)
        got = mp.mpf(row["Value"])
        error = abs(got - want) / want
        ok = error <= 5e-14
        failed = failed or not ok
        print("%s %-24s %-24s %.1e %s" % (row["InstID"], mp.nstr(want, 17), mp.nstr(got, 17), float(error),
                                           "ok" if ok else "OFF"))
    ok = len(printed) == 5 and printed[4]["Value"] == "."
    failed = failed or not ok
    print("L5 missing", "ok" if ok else "OFF")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
