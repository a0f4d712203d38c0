#!/usr/bin/env python3
"""Closed forms of tests/e2e/scoring.qor in 50 digits, checked against the P/L curve its expected file
prints (16 significant digits). Point k moves the spread of 0.01 by -0.01, 0, 0.01. Firm's model is
Merton's default probability Phi(-d2), d2 = (ln(asset / debt) + 0.03 - s^2 / 2) / s, s = assetvol +
spread; a loan is worth notional x (1 - PD x 0.5); L5 (type Odd, whose model reads an input no
variable holds) is missing and left out of the sum. Each value must be within 1e-14 relative.
Run it with the expected file as its argument; it prints each value and fails when one is off."""
import sys

import mpmath as mp

from reference_check import printed_tables

mp.mp.dps = 50

FIRMS = {"A": (150, 100, "0.2"), "B": (120, 100, "0.3"), "C": (300, 100, "0.15")}
LOANS = [(1000, "A"), (500, "B"), (2000, "C"), (-800, "A")]


def loan_factor(firm, spread):
    asset, debt, assetvol = FIRMS[firm]
    s = mp.mpf(assetvol) + spread
    d2 = (mp.log(mp.mpf(asset) / debt) + mp.mpf("0.03") - s * s / 2) / s
    return 1 - mp.ncdf(-d2) / 2


def main():
    rows = printed_tables(sys.argv[1])["RES.PLCURVE"]
    failed = len(rows) != 3
    for row in rows:
        if "_X_" not in row:
            continue
        k = int(row["_X_"])
        spread = mp.mpf("0.01") + mp.mpf("0.01") * (k - 2)
        want = sum(notional * loan_factor(firm, spread) for notional, firm in LOANS)
        got = mp.mpf(row["Value"])
        error = abs(got - want) / abs(want)
        ok = error <= 1e-14
        failed = failed or not ok
        print("%3d %-24s %-24s %.1e %s" % (k, mp.nstr(want, 17), mp.nstr(got, 17), float(error), "ok" if ok else "OFF"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
