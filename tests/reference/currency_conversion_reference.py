#!/usr/bin/env python3
"""Closed-form values of tests/e2e/currency_conversion.qor: a book of a USD bond (2 held), a EUR
bond (1 held) and a short EUR bond (3 held short) in a USD run, valued in the base state and in a
scenario that moves EUR/USD from 1.25 to 1.30 and the EUR yield from 0.02 to 0.03. Each method
prices in its own currency (the EUR bonds on the EUR curve); the run converts. Writes
data/ccy_expected.csv (InstID, StateNumber, Value, NativeValue) and data/ccy_gaps_expected.csv
(desk, DATE, BucketAmt: the simple gap of each desk, one desk per position, in USD, on the
yearly grid from 1 January 2021)."""
import csv
import os

RUN = 22281                      # 1 January 2021 as a day count from 1 January 1960
CUTS = [22281, 22646, 23011, 23377]
FLOWS = {                        # InstID: currency, desk, signed holding, [(date, amount)]
    "U1": ("USD", "D1", 2, [(22646, 100.0), (23011, 1000.0)]),
    "E1": ("EUR", "D2", 1, [(22463, 50.0), (23011, 1050.0)]),
    "E2": ("EUR", "D3", -3, [(22646, 6.0), (23011, 106.0)]),
}
STATES = {0: {"USD": 0.04, "EUR": 0.02, "rate": 1.25}, 1: {"USD": 0.04, "EUR": 0.03, "rate": 1.30}}


def native(flows, y):
    return sum(a / (1 + y) ** ((d - RUN) / 365.25) for d, a in flows)


def buckets(flows):
    amounts = [0.0] * len(CUTS)
    for date, amount in flows:
        for j in range(1, len(CUTS)):
            if CUTS[j - 1] < date <= CUTS[j]:
                w = (date - CUTS[j - 1]) / (CUTS[j] - CUTS[j - 1])
                amounts[j] += w * amount
                amounts[j - 1] += (1 - w) * amount
                break
    return amounts


here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "data")
with open(os.path.join(here, "ccy_expected.csv"), "w", newline="") as f:
    out = csv.writer(f)
    out.writerow(["InstID", "StateNumber", "expected", "native"])
    for inst, (cur, _, held, flows) in FLOWS.items():
        for state, m in STATES.items():
            rate = m["rate"] if cur == "EUR" else 1.0
            n = held * native(flows, m[cur])
            out.writerow([inst, state, repr(n * rate), repr(n)])
with open(os.path.join(here, "ccy_gaps_expected.csv"), "w", newline="") as f:
    out = csv.writer(f)
    out.writerow(["desk", "DATE", "expected"])
    for inst, (cur, desk, held, flows) in FLOWS.items():
        rate = STATES[0]["rate"] if cur == "EUR" else 1.0
        for cut, amount in zip(CUTS, buckets([(d, held * rate * a) for d, a in flows])):
            out.writerow([desk, cut, repr(amount)])
