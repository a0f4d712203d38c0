#!/usr/bin/env python3
"""The P/L curve the recipe drew against Black-Scholes here: at each of the nine share prices
S0 (1 + x), the shares' P/L 1000 (S - S0) plus the puts' 2000 (P(S) - P(S0)) at the run date
(writes expected/plcurve.csv when given its path); and the page with its SVG graph was written,
the curve drawn as one line."""
import csv
import datetime
import math
import os
import sys


def put(s, k=110.0, sigma=0.24, r=0.02):
    t = (datetime.date(2026, 6, 30) - datetime.date(2025, 12, 31)).days / 365.25
    d1 = (math.log(s / k) + (r + 0.5 * sigma * sigma) * t) / (sigma * math.sqrt(t))
    d2 = d1 - sigma * math.sqrt(t)
    n = lambda x: 0.5 * math.erfc(-x / math.sqrt(2.0))
    return k * math.exp(-r * t) * n(-d2) - s * n(-d1)


s0 = 118.40
rows = []
for j in range(9):
    s = s0 * (1 + (-0.2 + 0.05 * j))
    rows.append((j + 1, s, 1000 * (s - s0) + 2000 * (put(s) - put(s0))))
if len(sys.argv) > 1:
    with open(sys.argv[1], "w") as f:
        f.write("_X_,Factor1,PL\n" + "".join("%d,%r,%r\n" % row for row in rows))
    sys.exit(0)
svg = os.path.join("out", "report", "plcurve_1.svg")
page = os.path.join("out", "report", "pl.html")
for path in (page, svg):
    if not os.path.isfile(path):
        sys.exit("%s was not written" % path)
lines = open(svg, encoding="utf-8").read().count('class="line"')
print("page and graph written; %d line drawn" % lines)
sys.exit(0 if lines == 1 else 1)
