#!/usr/bin/env python3
# Independent reference for tests/e2e/pricing_lanes_loops.qor: the book in closed form. A dated
# bond pays its coupon each year back from maturity T (the first after T - floor(T) years, or one
# year when T is whole) and 100 at T, discounted continuously at r + spread; the annuity pays 10
# at the end of each of 12 years, the ladder 6 (3 where r is above 0.051) for 10 years and 100
# with the last, both discounted yearly at r; the drift is worth 100 for each year until the
# yearly discount falls to a half. The book holds 2 x D1 (7.25 years, 5, spread 0.01), D2 (3
# years, 4), D3 (half a year, 3, spread 0.002), U1, L1 and X1. The log (the .expected file) must
# show the curve at r 0.01, 0.05, 0.0525 and 0.08 and the scenario "rates" (r 0.05), each within
# 1e-9 relative. Standard library only; the argument is the .expected file.
import math
import re
import sys

from reference_check import close


def dated(maturity, coupon, spread, r):
    first = maturity - math.floor(maturity)
    if first <= 0:
        first = 1
    flows = int(math.floor(maturity - first)) + 1
    rate = r + spread
    return sum(coupon * math.exp(-rate * (first + k)) for k in range(flows)) + 100 * math.exp(-rate * maturity)


def annuity(r):
    return sum(10 / (1 + r) ** k for k in range(1, 13))


def ladder(r):
    coupon = 3 if r > 0.051 else 6
    return sum(coupon / (1 + r) ** k for k in range(1, 11)) + 100 / (1 + r) ** 10


def drift(r):
    # the first whole number of years y with (1 + r) ** -y at most a half (none lies near the edge)
    return 100 * math.ceil(math.log(2) / math.log(1 + r))


def book(r):
    return (2 * dated(7.25, 5, 0.01, r) + dated(3, 4, 0, r) + dated(0.5, 3, 0.002, r) + annuity(r) + ladder(r)
            + drift(r))


def main(path):
    text = open(path).read()
    failures = 0
    points = re.findall(r"^\s+\d+\s+(0\.\d+)\s+(\d+)\s+(\S+)\s*$", text, re.M)
    if [float(p[0]) for p in points] != [0.01, 0.05, 0.0525, 0.08]:
        print(f"expected the curve at r 0.01, 0.05, 0.0525 and 0.08, found {points}")
        failures += 1
    for r, missing, value in points:
        want = book(float(r))
        if missing != "0" or not close(float(value), want, 1e-9):
            print(f"curve at {r}: {value} ({missing} missing), closed form {want!r}")
            failures += 1
    scenario = re.findall(r"^\s+\d+\s+\d+\. rates\s+(\S+)\s*$", text, re.M)
    if len(scenario) != 1 or not close(float(scenario[0]), book(0.05), 1e-9):
        print(f"scenario rates: {scenario}, closed form {book(0.05)!r}")
        failures += 1
    print("pricing_lanes_loops reference:", "ok" if failures == 0 else f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
