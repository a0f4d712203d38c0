#!/usr/bin/env python3
"""Closed-form values of tests/e2e/sensitivity_derivatives.qor, checked against the numbers its
expected file holds. The USD curve: points of 1, 2, 5 and 10 years at 2%, 2.5%, 3% and 3.5%. A
Bond pays its coupon c at each point and 100 at 10 years; B1 (c = 5) is held twice, B2 (c = 3)
once. Desk L holds 100 usd2y. The covariance of the four points is C below.
Run it with the expected file as its argument; it prints each value and fails when one is off."""
import math
import sys

from reference_check import compare, number, printed_tables

POINTS = ["usd1y", "usd2y", "usd5y", "usd10y"]
TIMES = [1.0, 2.0, 5.0, 10.0]
YIELDS = [0.02, 0.025, 0.03, 0.035]
BONDS = {"B1": (5.0, 2.0), "B2": (3.0, 1.0)}          # coupon, holding
C = [[0.0001, 0.00005, 0.00002, 0.00001],
     [0.00005, 0.0001, 0.00004, 0.00002],
     [0.00002, 0.00004, 0.0001, 0.00005],
     [0.00001, 0.00002, 0.00005, 0.0001]]
Z95 = 1.6448536269514722            # -probit(0.05)


def flows(coupon):
    """The bond's flow at each point: the coupon, and the principal with the last one."""
    return [coupon, coupon, coupon, coupon + 100.0]


def derivatives(coupon, holding):
    """Value, first and second derivatives against each point, scaled by the holding."""
    value, first, second = 0.0, [], []
    for t, y, f in zip(TIMES, YIELDS, flows(coupon)):
        value += f / (1 + y) ** t
        first.append(-t * f / (1 + y) ** (t + 1) * holding)
        second.append(t * (t + 1) * f / (1 + y) ** (t + 2) * holding)
    return value * holding, first, second


want = {}
deltas = {}
for desk, (coupon, holding) in BONDS.items():
    value, first, second = derivatives(coupon, holding)
    deltas[desk] = first
    want["%s value" % desk] = (value, 1e-13)
    for p, d1, d2 in zip(POINTS, first, second):
        # Supplied by the method: equal to the closed form to rounding.
        want["%s delta %s" % (desk, p)] = (d1, 1e-13)
        want["%s gamma %s" % (desk, p)] = (d2, 1e-13)
        # NUMERICDER: central differences with h = 1e-4 y.
        want["%s numeric delta %s" % (desk, p)] = (d1, 1e-7)
        want["%s numeric gamma %s" % (desk, p)] = (d2, 1e-3)
deltas["L"] = [0.0, 100.0, 0.0, 0.0]
for p, d in zip(POINTS, deltas["L"]):
    # Finite differences of a linear value: nothing the bonds deposited reaches it.
    want["L delta %s" % p] = (d, 1e-9)
    want["L gamma %s" % p] = (0.0, 1e-12)
# The total cell ("+") sums the desks.
deltas["+"] = [sum(deltas[d][k] for d in ("B1", "B2", "L")) for k in range(4)]
for k, p in enumerate(POINTS):
    want["+ delta %s" % p] = (deltas["+"][k], 1e-11)
    want["+ gamma %s" % p] = (sum(want["%s gamma %s" % (d, p)][0] for d in BONDS), 1e-13)
for desk, d in deltas.items():
    s2 = sum(d[i] * C[i][j] * d[j] for i in range(4) for j in range(4))
    want["%s VaR" % desk] = (Z95 * math.sqrt(s2), 1e-12 if desk in BONDS else 1e-9)
    for p, x in zip(POINTS, d):
        want["%s dvar delta %s" % (desk, p)] = (x, 1e-13 if desk in BONDS else 1e-11)


def found(path):
    t = printed_tables(path)
    got = {}
    for row in t.get("R0.SENS", []):
        kind = row["_Type_"].lower()
        if kind == "value":
            got["%s value" % row["desk"]] = number(row["Value"]) if "Value" in row else None
        for p in POINTS:
            if kind in ("delta", "gamma"):
                got["%s %s %s" % (row["desk"], kind, p)] = number(row[p])
    for row in t.get("RN.SENS", []):
        kind = row["_Type_"].lower()
        if kind in ("delta", "gamma"):
            for p in POINTS:
                got["%s numeric %s %s" % (row["desk"], kind, p)] = number(row[p])
    for row in t.get("R0.DVAR", []):
        got["%s VaR" % row["desk"]] = number(row["VaR"])
        for p in POINTS:
            got["%s dvar delta %s" % (row["desk"], p)] = number(row[p])
    return got


got = found(sys.argv[1]) if len(sys.argv) > 1 else {}
failed = compare(want, got)
sys.exit(1 if failed else 0)
