#!/usr/bin/env python3
# Independent reference for tests/e2e/pricing_builtins.qor: the present values of the cash-flow
# positions of data/builtins_flows.csv on the USD curve of each state of data/builtins_mkt.csv
# (annual effective yields, linear between the points at 1, 2, 5 and 10 years, flat beyond;
# times (date - 1 January 2000) / 365.25), and the closed form of exp(t G) for the two-state
# generator G = (-0.2 0.2 / 0.1 -0.1) at t = 2.5, which the program checks itself. A position
# without flows is valued at its count, 0. Standard library only. Run it to regenerate
# data/builtins_expected.csv (InstID, state, expected value, number of flows), in the order of
# INSTVALS.
import csv
import math
import os

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "data")
STATE_DATE = 14610          # 1 January 2000, days since 1 January 1960
POINTS = [1.0, 2.0, 5.0, 10.0]


def rows(name):
    with open(os.path.join(here, name), newline="") as f:
        return list(csv.DictReader(f))


def yield_at(t, yields):
    if t <= POINTS[0]:
        return yields[0]
    if t >= POINTS[-1]:
        return yields[-1]
    for k in range(1, len(POINTS)):
        if t <= POINTS[k]:
            w = (t - POINTS[k - 1]) / (POINTS[k] - POINTS[k - 1])
            return yields[k - 1] + w * (yields[k] - yields[k - 1])
    raise AssertionError("unreachable")


def present_value(flows, yields):
    total = 0.0
    for date, amount in flows:
        t = (date - STATE_DATE) / 365.25
        total += amount if t <= 0 else amount / (1.0 + yield_at(t, yields)) ** t
    return total


def generator_exponential(t):
    # G has eigenvalues 0 and -0.3: exp(tG) = (P + e^(-0.3 t) Q) with P the stationary projector.
    d = math.exp(-0.3 * t)
    return [(0.1 + 0.2 * d) / 0.3, (0.2 - 0.2 * d) / 0.3, (0.1 - 0.1 * d) / 0.3, (0.2 + 0.1 * d) / 0.3]


flows = {}
for r in rows("builtins_flows.csv"):
    flows.setdefault(r["InstID"], []).append((float(r["_CFDATE_"]), float(r["_CFAMNT_"])))
with open(os.path.join(here, "builtins_expected.csv"), "w", newline="") as f:
    w = csv.writer(f, lineterminator="\n")
    w.writerow(["InstID", "state", "expected", "expected_count"])
    markets = rows("builtins_mkt.csv")
    for inst in ("A", "B", "C"):
        for k, m in enumerate(markets, start=1):
            yields = [float(m[c]) for c in ("usd1y", "usd2y", "usd5y", "usd10y")]
            count = len(flows.get(inst, []))
            w.writerow([inst, k, repr(present_value(flows[inst], yields)) if inst in flows else "0", count])
    e = generator_exponential(2.5)
    assert abs(e[0] - 0.648244368494010) < 1e-15
