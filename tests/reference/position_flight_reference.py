#!/usr/bin/env python3
# Independent reference for tests/e2e/position_flight.qor: the book in closed form. The file holds
# the calls twice (C1..C36, then D1..D36), each 8th one followed by an identical copy; call i has
# strike 50 + i mod 7, Holding 1 + i mod 3, is short when i mod 5 = 0, and call 17 has no Holding
# (left out). Calls are Black-Scholes (maturity 0.5, r 0.04, sigma 0.2). Heavy positions H1..H3
# (amounts 1, 2, 3), and G1..G3 with the same amounts at the end of the file, are worth amount x spot; frail ones F1..F6 amount x spot + 1 where their method does not fail:
# F4 and F6 fail in their base state and are left out, and no frail position fails at spot 53,
# 70 or 80. The log (the .expected file) must show the curve's value at those spots within 1e-9
# relative. Standard library only; the argument is the .expected file.
import re
import sys

import black_scholes
from reference_check import close

MATURITY, RATE, SIGMA = 0.5, 0.04, 0.2


def calls(spot):
    total = 0.0
    for i in range(1, 37):
        if i == 17:
            continue
        copies = 2 if i % 8 == 0 else 1
        sign = -1 if i % 5 == 0 else 1
        total += copies * sign * (1 + i % 3) * black_scholes.call(spot, 50 + i % 7, MATURITY, RATE, SIGMA)
    return 2 * total


def book(spot):
    heavy = 2 * sum(amount * spot for amount in (1, 2, 3))
    frail = sum(amount * spot + 1 for amount in (1, 2, 3, 5))
    return calls(spot) + heavy + frail


def main(path):
    text = open(path).read()
    failures = 0
    points = dict(re.findall(r"^\s+\d+\s+(\d+\.\d)\s+\d+\s+(\S+)\s*$", text, re.M))
    for spot in (53, 70, 80):
        got = points.get(f"{spot}.0")
        want = book(float(spot))
        if got is None or not close(float(got), want, 1e-9):
            print(f"curve at {spot}: {got}, closed form {want!r}")
            failures += 1
    print("position_flight reference:", "ok" if failures == 0 else f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
