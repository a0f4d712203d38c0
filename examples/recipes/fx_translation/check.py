#!/usr/bin/env python3
"""The recipe's results from numpy, written from the docs' rules: each bond is valued in its own
currency, face / (1 + y)^t with t = (maturity - run date) / 365.25, and converted at its currency's
rate into GBP (GBP 1); the forward, in GBP, is worth notional x (strike - eurgbp). The scenario's P/L per currency is the change of that value when eurgbp
falls 5% and usdgbp rises 3%; the delta-normal VaR of a cell is z sqrt(w' C w) k over the two
rates and the three yields, w the cell's deltas taken per relative change (x dV/dx): for a rate
the translation delta, which for the EUR bonds is their value in GBP; for a yield the central
difference (V(y + h) - V(y - h)) / 2h with h = max(|y| 1e-4, 1e-6) that the run takes, in GBP;
z = -probit(0.05), k = 1 for one day and sqrt(10) for the ten weekdays to EVALDATE. Compares out/translation.csv and out/var.csv with these to 1e-9 relative; given a folder,
writes them there instead (expected/)."""
import csv
import math
import os
import sys

import numpy as np

RUN = 24106                                    # 31 December 2025, days from 1 January 1960
Z = 1.6448536269514722                         # -probit(0.05)
market = next(csv.DictReader(open("market.csv", newline="")))
rates = {"GBP": 1.0, "EUR": float(market["eurgbp"]), "USD": float(market["usdgbp"])}
yields = {"GBP": float(market["y_gbp"]), "EUR": float(market["y_eur"]), "USD": float(market["y_usd"])}
factors = ["eurgbp", "usdgbp", "y_eur", "y_usd", "y_gbp"]
factor_currency = {"eurgbp": "EUR", "usdgbp": "USD", "y_eur": "EUR", "y_usd": "USD", "y_gbp": "GBP"}
cov_rows = {r["_NAME_"]: r for r in csv.DictReader(open("fx_cov.csv", newline=""))}
C = np.array([[float(cov_rows[a][b]) for b in factors] for a in factors])

bonds = list(csv.DictReader(open("bonds.csv", newline="")))


def native_value(currency, y):
    """The value of the bonds in `currency`, in that currency, at the yield y."""
    return sum(float(b["face"]) / (1 + y) ** ((float(b["maturity"]) - RUN) / 365.25)
               for b in bonds if b["Currency"] == currency)


native = {c: native_value(c, yields[c]) for c in sorted({b["Currency"] for b in bonds})}
forwards = list(csv.DictReader(open("forwards.csv", newline="")))


def forward_value(eurgbp):
    return sum(float(f["notional"]) * (float(f["strike"]) - eurgbp) for f in forwards)


def delta(currency, factor):
    """x dV/dx in GBP of the bonds in `currency` to one factor (0 for another currency's)."""
    if currency == "GBP" and factor == "eurgbp":
        return rates["EUR"] * (forward_value(rates["EUR"] + 1.0) - forward_value(rates["EUR"]))
    if factor_currency[factor] != currency:
        return 0.0
    if factor.startswith("y_"):
        y = yields[currency]
        h = max(abs(y * 1e-4), 1e-6)
        return y * (native_value(currency, y + h) - native_value(currency, y - h)) / (2 * h) * rates[currency]
    return native[currency] * rates[currency]


moved = dict(rates, EUR=rates["EUR"] * 0.95, USD=rates["USD"] * 1.03)
cells = sorted(native) + ["+"]                 # the total row '+' holds every currency


def in_cell(cell):
    return list(native) if cell == "+" else [cell]


translation = []
for cell in sorted(cells):
    fwd = "GBP" in in_cell(cell)
    mtm = sum(native[c] * rates[c] for c in in_cell(cell)) + (forward_value(rates["EUR"]) if fwd else 0.0)
    pl = sum(native[c] * (moved[c] - rates[c]) for c in in_cell(cell)) + (
        forward_value(moved["EUR"]) - forward_value(rates["EUR"]) if fwd else 0.0)
    translation.append([cell, mtm, pl])
var_rows = []
for name, k in (("var10d", math.sqrt(10)), ("var1d", 1.0)):
    for cell in sorted(cells):
        w = np.array([sum(delta(c, f) for c in in_cell(cell)) for f in factors])
        var_rows.append([name, cell, Z * math.sqrt(w @ C @ w) * k] + list(w))

if len(sys.argv) > 1:
    with open(os.path.join(sys.argv[1], "translation.csv"), "w", newline="") as f:
        csv.writer(f).writerows([["Currency", "BaseCaseValue", "PL"]] + [[c, repr(m), repr(p)] for c, m, p in translation])
    with open(os.path.join(sys.argv[1], "var.csv"), "w", newline="") as f:
        csv.writer(f).writerows([["AnalysisName", "Currency", "VaR"] + factors] +
                                [[r[0], r[1]] + [repr(x) for x in r[2:]] for r in var_rows])
    sys.exit(0)

worst = 0.0
got = list(csv.DictReader(open("out/translation.csv", newline="")))
for row, (cell, mtm, pl) in zip(got, translation):
    if row["Currency"] != cell:
        sys.exit("translation.csv: cell %r, expected %r" % (row["Currency"], cell))
    worst = max(worst, abs(float(row["BaseCaseValue"]) - mtm) / abs(mtm), abs(float(row["PL"]) - pl) / max(1.0, abs(pl)))
got = list(csv.DictReader(open("out/var.csv", newline="")))
for row, want in zip(got, var_rows):
    if (row["AnalysisName"], row["Currency"]) != (want[0], want[1]):
        sys.exit("var.csv: row %s %s, expected %s %s" % (row["AnalysisName"], row["Currency"], want[0], want[1]))
    for key, x in zip(["VaR"] + factors, want[2:]):
        worst = max(worst, abs(float(row[key]) - x) / max(1.0, abs(x)))
print("translation P/L and delta-normal VaR: largest relative difference from numpy %.2e" % worst)
sys.exit(0 if worst <= 1e-9 and len(got) == len(var_rows) else 1)
