#!/usr/bin/env python3
"""Closed forms of tests/e2e/counterparty_merton_curve.qor in 50 digits, checked against the bits its
expected file prints for each point of the P/L curve (each value as m * 2**e). Point k shifts the
spread of 0.01 by -0.005 + 0.001 (k - 1). A firm's default probability is Phi(-d2) (Merton, one
year, rate 0.03, sigma = assetvol + spread), its loss given default 1 less 40% (25% above a 20%
default probability) of a 20-flow bond's price per 100 (coupon 2.5 half-yearly, yield 0.03 +
spread, continuously compounded), a loan notional x (1 - PD x LGD); the curve's value is the sum
of the loans. Each value must be within 1e-12 relative.
Run it with the expected file as its argument; it prints each value and fails when one is off."""
import sys

import mpmath as mp

from reference_check import printed_tables

mp.mp.dps = 50

FIRMS = {"A": (150, 100, "0.2"), "B": (120, 100, "0.3"), "C": (300, 100, "0.15")}
LOANS = [(1000, "A"), (500, "B"), (2000, "C"), (-800, "A")]


def loan_factor(firm, spread):
    asset, debt, assetvol = FIRMS[firm]
    sigma = mp.mpf(assetvol) + spread
    d2 = (mp.log(mp.mpf(asset) / debt) + (mp.mpf("0.03") - sigma * sigma / 2)) / sigma
    pd = mp.ncdf(-d2)
    y = mp.mpf("0.03") + spread
    bond = sum(mp.mpf("2.5") * mp.exp(-y * k / 2) for k in range(1, 21)) + 100 * mp.exp(-y * 10)
    recovery = mp.mpf("0.25") if pd > mp.mpf("0.2") else mp.mpf("0.4")
    return 1 - pd * (1 - recovery * bond / 100)


def main():
    rows = printed_tables(sys.argv[1])["WORK.BITS"]
    failed = len(rows) != 41
    for row in rows:
        k = int(row["_X_"])
        spread = mp.mpf("0.01") + mp.mpf("-0.005") + mp.mpf("0.001") * (k - 1)
        want = sum(notional * loan_factor(firm, spread) for notional, firm in LOANS)
        got = mp.mpf(int(row["m"])) * mp.mpf(2) ** int(row["e"])
        error = abs(got - want) / abs(want)
        ok = error <= 1e-12
        failed = failed or not ok
        print("%3d %-24s %-24s %.1e %s" % (k, mp.nstr(want, 17), mp.nstr(got, 17), float(error), "ok" if ok else "OFF"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
