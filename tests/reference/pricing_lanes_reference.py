#!/usr/bin/env python3
# Independent reference for tests/e2e/pricing_lanes.qor: the book in closed form. Calls are
# Black-Scholes (maturity 0.5, sigma 0.2); a 20-year bond pays notional x coupon each year and
# the notional with the last flow, discounted yearly at r; the note is worth amount x spot / 70.
# The book holds 2 x C1 (strike 60), short C2 (75), 3 x B1 (100 at 5%), short B2 (50 at 2%) and
# N1 (amount 10); C3 has no Holding: it is left out of the values and counted as not valued (the
# curve's NMissing is 1 at every point). The log (the .expected file) must show the
# curve at spot 50, 61, 62, 79 and 86 (r 0.04) and the scenarios "up" (spot 75) and "rates"
# (r 0.05 at spot 70), each within 1e-9 relative. Standard library only; the argument is the
# .expected file.
import re
import sys

import black_scholes
from reference_check import close

MATURITY, SIGMA = 0.5, 0.2


def bond(notional, coupon, r):
    return sum(notional * coupon / (1 + r) ** k for k in range(1, 21)) + notional / (1 + r) ** 20


def book(spot, r):
    calls = 2 * black_scholes.call(spot, 60, MATURITY, r, SIGMA) - black_scholes.call(spot, 75, MATURITY, r, SIGMA)
    return calls + 3 * bond(100, 0.05, r) - bond(50, 0.02, r) + 10 * spot / 70


def main(path):
    text = open(path).read()
    failures = 0
    points = re.findall(r"^\s+\d+\s+(\d+\.\d)\s+(\d+)\s+(\S+)\s*$", text, re.M)
    if [p[0] for p in points] != ["50.0", "61.0", "62.0", "79.0", "86.0"]:
        print(f"expected the curve at 50, 61, 62, 79 and 86, found {points}")
        failures += 1
    for spot, missing, value in points:
        want = book(float(spot), 0.04)
        if missing != "1" or not close(float(value), want, 1e-9):
            print(f"curve at {spot}: {value} ({missing} missing), closed form {want!r}")
            failures += 1
    scenarios = dict(re.findall(r"^\s+\d+\s+\d+\. (up|rates)\s+(\S+)\s*$", text, re.M))
    for name, want in (("up", book(75, 0.04)), ("rates", book(70, 0.05))):
        if name not in scenarios or not close(float(scenarios[name]), want, 1e-9):
            print(f"scenario {name}: {scenarios.get(name)}, closed form {want!r}")
            failures += 1
    print("pricing_lanes reference:", "ok" if failures == 0 else f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
