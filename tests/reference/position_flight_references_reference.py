#!/usr/bin/env python3
# Independent reference for tests/e2e/position_flight_references.qor: the book in closed form.
# Calls i = 1..48 read the spot S(1 + i mod 3) (C13 reads none and is left out), strike
# 55 + 3 (i mod 7), holding 1 + i mod 4, short when i mod 5 = 0; Black-Scholes with maturity 0.5,
# r 0.03, sigma 0.2. Forwards i = 1..12 read S(1 + (i + 1) mod 3), strike 60 + i, holding
# 1 + i mod 2, short when i mod 4 = 0, worth spot - strike x exp(-r). The market is s1 70, s2 80,
# s3 60, r 0.04. The log (the .expected file) must show the curve on s1 at 50, 61, 79 and 86 with
# one position missing, and the scenarios "up" (s2 85) and "down" (s3 53), each within 1e-9
# relative. Standard library only; the argument is the .expected file.
import math
import re
import sys

import black_scholes
from reference_check import close

MATURITY, RATE, SIGMA, R = 0.5, 0.03, 0.2, 0.04


def book(spots):
    total = 0.0
    for i in range(1, 49):
        if i == 13:
            continue
        value = black_scholes.call(spots[1 + i % 3], 55 + 3 * (i % 7), MATURITY, RATE, SIGMA)
        total += (1 + i % 4) * (-value if i % 5 == 0 else value)
    for i in range(1, 13):
        value = spots[1 + (i + 1) % 3] - (60 + i) * math.exp(-R)
        total += (1 + i % 2) * (-value if i % 4 == 0 else value)
    return total


def main(path):
    text = open(path).read()
    failures = 0
    base = {1: 70.0, 2: 80.0, 3: 60.0}
    points = re.findall(r"^\s+\d+\s+(\d+\.\d)\s+(\d+)\s+(\S+)\s*$", text, re.M)
    if [p[0] for p in points] != ["50.0", "61.0", "79.0", "86.0"]:
        print(f"expected the curve at 50, 61, 79 and 86, found {points}")
        failures += 1
    for s1, missing, value in points:
        want = book({**base, 1: float(s1)})
        if missing != "1" or not close(float(value), want, 1e-9):
            print(f"curve at {s1}: {value} ({missing} missing), closed form {want!r}")
            failures += 1
    scenarios = dict(re.findall(r"^\s+\d+\s+\d+\. (up|down)\s+(\S+)\s*$", text, re.M))
    for name, want in (("up", book({**base, 2: 85.0})), ("down", book({**base, 3: 53.0}))):
        if name not in scenarios or not close(float(scenarios[name]), want, 1e-9):
            print(f"scenario {name}: {scenarios.get(name)}, closed form {want!r}")
            failures += 1
    print("position_flight_references reference:", "ok" if failures == 0 else f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
