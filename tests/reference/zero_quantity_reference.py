#!/usr/bin/env python3
"""Reference values of tests/e2e/zero_quantity_cells.qor, from closed forms: zero-coupon bonds
worth notional x exp(-rate x maturity) and Black-Scholes calls, each held with its sign (a short
position negative). Positions of zero quantity add nothing, unvalued ones (no Holding, no
maturity) add nothing, and a desk with no valued position has every measure missing. Per desk
and in total: MtM; the P/L of the scenario rate + 0.01, spot - 5; the sensitivity's deltas,
central differences with the shift h = max(|x| 1e-4, 1e-6); the delta-normal VaR
z(0.95) sqrt(w'Cw) with w_i = delta_i x_i (ratio factors); the mean P/L of a scenario
simulation over (spot, rate) = (95, 0.04) and (105, 0.02). Writes data/zero_qty_expected.csv
(desk, MtM, PL, DeltaSpot, DeltaRate, VaR, SimMean; an empty field is missing)."""
import csv
import math
import os

from scipy.stats import norm

BASE = {"spot": 100.0, "rate": 0.03, "sigma": 0.2}
COV = [[0.0004, 0.0001], [0.0001, 0.0009]]   # of the factors' relative changes (spot, rate)
Z = norm.ppf(0.95)
# InstID: desk, kind, terms, signed holding (None: not valued)
BOOK = {
    "B1": ("RATES", "bond", (100.0, 2.0), 10.0),
    "B2": ("RATES", "bond", (50.0, 5.0), -4.0),
    "C1": ("EQ", "call", (95.0, 0.5), 100.0),
    "C2": ("EQ", "call", (105.0, 1.0), -20.0),
    "U1": ("EQ", "call", (100.0, None), None),
    "D1": ("DEAD", "bond", (80.0, 3.0), None),
    "D2": ("DEAD", "call", (100.0, None), None),
}


def price(kind, terms, m):
    if kind == "bond":
        notional, maturity = terms
        return notional * math.exp(-m["rate"] * maturity)
    strike, maturity = terms
    sq = math.sqrt(maturity)
    d1 = (math.log(m["spot"] / strike) + (m["rate"] + 0.5 * m["sigma"] ** 2) * maturity) / (m["sigma"] * sq)
    return m["spot"] * norm.cdf(d1) - strike * math.exp(-m["rate"] * maturity) * norm.cdf(d1 - m["sigma"] * sq)


def book_value(positions, m):
    return sum(q * price(k, t, m) for k, t, q in positions)


def measures(positions):
    if not positions:
        return [None] * 6
    mtm = book_value(positions, BASE)
    pl = book_value(positions, dict(BASE, rate=0.04, spot=95.0)) - mtm
    deltas = []
    for f in ("spot", "rate"):
        h = max(abs(BASE[f] * 1e-4), 1e-6)
        up = book_value(positions, dict(BASE, **{f: BASE[f] + h}))
        down = book_value(positions, dict(BASE, **{f: BASE[f] - h}))
        deltas.append((up - down) / (2 * h))
    w = [deltas[0] * BASE["spot"], deltas[1] * BASE["rate"]]
    var = Z * math.sqrt(sum(w[i] * COV[i][j] * w[j] for i in range(2) for j in range(2)))
    sims = [book_value(positions, dict(BASE, spot=x, rate=r)) - mtm for x, r in ((95.0, 0.04), (105.0, 0.02))]
    return [mtm, pl, deltas[0], deltas[1], var, sum(sims) / len(sims)]


def main():
    rows = []
    for desk in ("+", "DEAD", "EQ", "RATES"):
        positions = [(k, t, q) for d, k, t, q in BOOK.values() if q is not None and desk in (d, "+")]
        rows.append([desk] + ["" if x is None else repr(x) for x in measures(positions)])
    path = os.path.join(os.path.dirname(__file__), "..", "e2e", "data", "zero_qty_expected.csv")
    with open(path, "w", newline="") as out:
        writer = csv.writer(out, lineterminator="\n")
        writer.writerow(["desk", "MtM", "PL", "DeltaSpot", "DeltaRate", "VaR", "SimMean"])
        writer.writerows(rows)


if __name__ == "__main__":
    main()
