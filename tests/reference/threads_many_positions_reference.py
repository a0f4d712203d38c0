#!/usr/bin/env python3
# Independent reference for tests/e2e/threads_many_positions.qor: the book's desks in closed form.
# Calls i = 1 .. 200 (maturity 0.5, rate r = 0.04, sigma 0.2, Black-Scholes): strike 60 + i / 4,
# Holding 1 + mod(i, 3), short when i is a multiple of 7, desk EQ for even i, else FX; call 100
# has no Holding and counts not at all. Bonds j = 1 .. 50: notional 100 j x (1 + mod(j, 5) / 100)
# / (1 + r)^2, Holding 1, short when j is a multiple of 4, desk EQ for even j. A short position
# counts with a minus sign. The program's log (the .expected file) must show, on each of its two
# runs (one and eight pricing threads), the post-pricing values of both desks and of the total
# (each cell from its own value) in the base state (spot 100) and in the scenario (spot 105), and the curve's values of EQ, FX and the total at
# spot 60, 110 and 158, each within 1e-9 relative.
# Standard library only; the argument is the .expected file.
import sys

from threads_book import RATE, call, close, curve_failures, post_pricing_values


def desks(spot):
    totals = {"EQ": 0.0, "FX": 0.0}
    for i in range(1, 201):
        if i == 100:
            continue
        sign = -1 if i % 7 == 0 else 1
        totals["EQ" if i % 2 == 0 else "FX"] += sign * (1 + i % 3) * call(spot, 60 + i / 4)
    for j in range(1, 51):
        sign = -1 if j % 4 == 0 else 1
        totals["EQ" if j % 2 == 0 else "FX"] += sign * 100 * j * (1 + (j % 5) / 100) / (1 + RATE) ** 2
    totals["+"] = totals["EQ"] + totals["FX"]
    return totals


def main(path):
    text = open(path).read()
    failures = 0
    post = post_pricing_values(text)
    base, up = desks(100), desks(105)
    expected_post = sorted([base["EQ"], up["EQ"], base["FX"], up["FX"], base["+"], up["+"]])
    n = len(expected_post)
    if len(post) != 2 * n:
        print(f"expected 2 x {n} post-pricing lines, found {len(post)}")
        failures += 1
    for run in range(len(post) // n):
        for got, want in zip(sorted(post[n * run:n * run + n]), expected_post):
            if not close(got, want):
                print(f"post-pricing value of run {run + 1}: {got!r}, closed form {want!r}")
                failures += 1
    failures += curve_failures(text, desks)
    print("threads_many_positions reference:", "ok" if failures == 0 else f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
