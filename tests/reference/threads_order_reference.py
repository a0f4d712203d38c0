#!/usr/bin/env python3
# Independent reference for tests/e2e/threads_order.qor: the book's cells in closed form. Calls
# (maturity 0.5, rate r = 0.04, sigma 0.2) are Black-Scholes; a bond is worth
# notional x (1 + coupon) / (1 + r)^2; a short position counts with a minus sign, C3 (Holding
# missing) not at all. Desk EQ holds 2 x C1 (strike 90), short C2 (110) and short 2 x B2 (500 at
# 3%); desk FX holds 3 x C4 (130) and B1 (1000 at 5%). The program's log (the .expected file)
# must show, on each of its three runs (one, three and eight pricing threads), the post-pricing
# values of FX, EQ and the total (each cell from its own value) in the base state (spot 100) and
# in the scenario (spot 105), and the curve's
# values of EQ, FX and the total at spot 51, 150 and 249, each within 1e-9 relative.
# Standard library only; the argument is the .expected file.
import sys

from threads_book import RATE, call, close, curve_failures, post_pricing_values


def bond(notional, coupon):
    return notional * (1 + coupon) / (1 + RATE) ** 2


def desks(spot):
    eq = 2 * call(spot, 90) - call(spot, 110) - 2 * bond(500, 0.03)
    fx = 3 * call(spot, 130) + bond(1000, 0.05)
    return {"EQ": eq, "FX": fx, "+": eq + fx}


def main(path):
    text = open(path).read()
    failures = 0
    post = post_pricing_values(text)
    expected_post = [desks(100)["FX"], desks(105)["FX"], desks(100)["EQ"], desks(105)["EQ"],
                     desks(100)["+"], desks(105)["+"]]
    if len(post) != 3 * len(expected_post):
        print(f"expected 3 x {len(expected_post)} post-pricing lines, found {len(post)}")
        failures += 1
    for i, got in enumerate(post):
        want = expected_post[i % len(expected_post)]
        if not close(got, want):
            print(f"post-pricing line {i + 1}: {got!r}, closed form {want!r}")
            failures += 1
    failures += curve_failures(text, desks)
    print("threads_order reference:", "ok" if failures == 0 else f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
