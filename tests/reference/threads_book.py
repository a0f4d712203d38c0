"""What the thread-count reference scripts share: the market their books are priced in (calls at
maturity 0.5, rate r = 0.04, sigma 0.2, Black-Scholes; bonds discounted two years at r), the
tolerance (1e-9 relative), and the reading of the post-pricing values and of the curve's points
(desk EQ, FX or the total "+", spot, value) from a program's log."""
import re

import black_scholes

RATE, SIGMA, MATURITY = 0.04, 0.2, 0.5


def call(spot, strike):
    return black_scholes.call(spot, strike, MATURITY, RATE, SIGMA)


def close(got, expected):
    return abs(got - expected) <= 1e-9 * max(1.0, abs(expected))


def post_pricing_values(text):
    return [float(v) for v in re.findall(r"^post-pricing _VALUE_=(\S+)", text, re.M)]


def curve_failures(text, desks):
    """Checks the nine curve points of the log against desks(spot) (desk -> value); prints each
    one that is off and answers how many failures there were."""
    failures = 0
    points = re.findall(r"^\s+\d+\s+(EQ|FX|\+)\s+(\S+)\s+(\S+)\s*$", text, re.M)
    if len(points) != 9:
        print(f"expected 9 curve points, found {len(points)}")
        failures += 1
    for desk, spot, value in points:
        want = desks(float(spot))[desk]
        if not close(float(value), want):
            print(f"curve {desk} at {spot}: {value}, closed form {want!r}")
            failures += 1
    return failures
