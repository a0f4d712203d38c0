#!/usr/bin/env python3
# Independent reference for tests/e2e/pricing_lanes_references.qor: the book in closed form.
# Calls are Black-Scholes (maturity 0.5, r 0.03, sigma 0.2) on the spot their und names; a
# forward is worth spot - strike x exp(-r). The book holds 2 x C1 (S1, strike 60), short C2 (S2,
# 75), C3 (S1, 70), 3 x F1 (S2, 65) and short F2 (S1, 72); the market is s1 70, s2 80, r 0.04.
# The log (the .expected file) must show the curve on s1 at 50, 61, 79 and 86 and the scenarios
# "up" (s2 85) and "rates" (r 0.05), each within 1e-9 relative. Standard library only; the
# argument is the .expected file.
import math
import re
import sys

import black_scholes
from reference_check import close

MATURITY, RATE, SIGMA = 0.5, 0.03, 0.2


def book(s1, s2, r):
    def call(spot, strike):
        return black_scholes.call(spot, strike, MATURITY, RATE, SIGMA)

    def fwd(spot, strike):
        return spot - strike * math.exp(-r)

    return 2 * call(s1, 60) - call(s2, 75) + call(s1, 70) + 3 * fwd(s2, 65) - fwd(s1, 72)


def main(path):
    text = open(path).read()
    failures = 0
    points = re.findall(r"^\s+\d+\s+(\d+\.\d)\s+(\d+)\s+(\S+)\s*$", text, re.M)
    if [p[0] for p in points] != ["50.0", "61.0", "79.0", "86.0"]:
        print(f"expected the curve at 50, 61, 79 and 86, found {points}")
        failures += 1
    for s1, missing, value in points:
        want = book(float(s1), 80, 0.04)
        if missing != "0" or not close(float(value), want, 1e-9):
            print(f"curve at {s1}: {value} ({missing} missing), closed form {want!r}")
            failures += 1
    scenarios = dict(re.findall(r"^\s+\d+\s+\d+\. (up|rates)\s+(\S+)\s*$", text, re.M))
    for name, want in (("up", book(70, 85, 0.04)), ("rates", book(70, 80, 0.05))):
        if name not in scenarios or not close(float(scenarios[name]), want, 1e-9):
            print(f"scenario {name}: {scenarios.get(name)}, closed form {want!r}")
            failures += 1
    print("pricing_lanes_references reference:", "ok" if failures == 0 else f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
