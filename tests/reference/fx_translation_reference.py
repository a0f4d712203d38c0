#!/usr/bin/env python3
"""Closed forms of tests/e2e/fx_translation.qor, from the rules of docs/engine-pricing.md
("Currencies": the run converts a position's value at its rate in every state) and
docs/analyses-derivatives.md (shifts, central differences, delta-normal VaR). Reported in GBP:
B1 is a EUR zero bond whose method reads only its curve, 100 / (1 + yeur)^1 EUR, converted at
EURGBP; F1 a GBP forward on 10 EUR at 0.80 whose method reads EURGBP itself, 10 (EURGBP - 0.80).
Base state EURGBP 0.85 (a ratio factor), yeur 0.0625 (an interval factor). Writes
data/fxt_expected.csv: per desk (one position each, and the whole book, the cell "+") the P/L of
the scenario EURGBP +1% (relative), the deltas to EURGBP and yeur, and the one-day 95% delta-normal
VaR of the covariance data/fxt_cov.csv."""
import csv
import math
import os
from statistics import NormalDist

X, Y = 0.85, 0.0625
NAMES = ["eurgbp", "yeur"]
COV = [[3.6e-5, 2.0e-8], [2.0e-8, 1.0e-8]]   # log-return of EURGBP, change of yeur


def bond(x, y):
    return 100.0 / (1.0 + y) ** 1 * x


def forward(x, y):
    return 10.0 * (x - 0.80)


BOOK = {"B1": bond, "F1": forward}


def shift(v):
    return max(abs(v * 1e-4), 1e-6)


def deltas(f):
    hx, hy = shift(X), shift(Y)
    return [(f(X + hx, Y) - f(X - hx, Y)) / (2 * hx), (f(X, Y + hy) - f(X, Y - hy)) / (2 * hy)]


def var(d):
    w = [d[0] * X, d[1]]       # a ratio factor's delta per relative change
    form = sum(w[i] * COV[i][j] * w[j] for i in range(2) for j in range(2))
    return NormalDist().inv_cdf(0.95) * math.sqrt(form)


here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "data")
with open(os.path.join(here, "fxt_cov.csv"), "w", newline="") as f:
    out = csv.writer(f)
    out.writerow(["_NAME_", "_TYPE_"] + NAMES)
    for name, row in zip(NAMES, COV):
        out.writerow([name, "COV"] + [repr(c) for c in row])
rows = []
total_pl, total_d = 0.0, [0.0, 0.0]
for desk, f in BOOK.items():
    pl = f(X * 1.01, Y) - f(X, Y)
    d = deltas(f)
    total_pl += pl
    total_d = [t + e for t, e in zip(total_d, d)]
    rows.append((desk, pl, d))
rows.append(("+", total_pl, total_d))
with open(os.path.join(here, "fxt_expected.csv"), "w", newline="") as f:
    out = csv.writer(f)
    out.writerow(["desk", "measure", "expected"])
    for desk, pl, d in rows:
        out.writerow([desk, "PL", repr(pl)])
        out.writerow([desk, "DELTA_EURGBP", repr(d[0])])
        out.writerow([desk, "DELTA_YEUR", repr(d[1])])
        out.writerow([desk, "VAR", repr(var(d))])
