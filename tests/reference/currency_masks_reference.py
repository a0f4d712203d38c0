#!/usr/bin/env python3
"""Closed forms of tests/e2e/currency_masks.qor, from the rules of docs/engine-pricing.md
("Currencies": a method prices in its instrument's own currency and the run converts the value at
the position's rate in every state). Reported in USD: zero bonds in EUR, GBP, JPY and USD, value
nominal / (1 + y_ccy)^years in their own currency, y_ccy read through the reference iyield keyed
by Currency, converted at CCYUSD (1 for USD). Writes data/ccm_expected.csv: the P/L of each
scenario (every curve +1% absolute, every rate +1% relative, numbered as the program's analysis
list names them) for each position, by InstID."""
import csv
import os

CURVES = {"EUR": 0.03, "GBP": 0.04, "JPY": 0.005, "USD": 0.045}
RATES = {"EUR": 1.10, "GBP": 1.25, "JPY": 0.0068, "USD": 1.0}
# InstID, Currency, nominal, years: the currencies interleaved, as a book read in trade order is.
BOOK = [("E1", "EUR", 1000, 2), ("G1", "GBP", 2000, 5), ("J1", "JPY", 150000, 3), ("U1", "USD", 500, 10),
        ("E2", "EUR", 3000, 7), ("G2", "GBP", 800, 1), ("J2", "JPY", 90000, 8), ("U2", "USD", 1200, 4)]


def value(ccy, nominal, years, curves, rates):
    return nominal / (1.0 + curves[ccy]) ** years * rates[ccy]


def scenarios():
    out = []
    for c in CURVES:
        moved = dict(CURVES, **{c: CURVES[c] + 0.01})
        out.append(("y_" + c.lower() + "up", moved, RATES))
    for c in RATES:
        if c == "USD":
            continue
        moved = dict(RATES, **{c: RATES[c] * 1.01})
        out.append((c.lower() + "usdup", CURVES, moved))
    return out


def main():
    path = os.path.join(os.path.dirname(__file__), "..", "e2e", "data", "ccm_expected.csv")
    with open(path, "w", newline="") as f:
        w = csv.writer(f)
        w.writerow(["InstID", "number", "scenario", "expected"])
        for number, (name, curves, rates) in enumerate(scenarios(), start=1):
            for inst, ccy, nominal, years in BOOK:
                base = value(ccy, nominal, years, CURVES, RATES)
                w.writerow([inst, number, name, repr(value(ccy, nominal, years, curves, rates) - base)])


if __name__ == "__main__":
    main()
