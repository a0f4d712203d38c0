#!/usr/bin/env python3
"""Closed forms of tests/e2e/factor_reach.qor, written from the rules of the built-ins and the
analyses, not from the engine: PV_CASHFLOW discounts a flow at t = (date - run date) / 365.25
years by (1 + y)^-t, y read off the curve linearly between its points (times 1, 2, 5, 10 years)
and flat beyond its ends; a flow on or before the run date is not discounted. A position in EUR
is converted into the USD run at EURUSD. Sensitivities and partial durations are central
differences over h = max(|x| 1e-4, 1e-6). Writes data/freach_expected.csv: per position, each
scenario's P/L (by analysis number), each delta of SENS and each partial duration of PD.
With --check it recomputes them and fails when the stored file differs (each number within 1e-12
relative, so another numpy's last bit does not count), so the stored numbers stay this script's."""
import csv
import datetime
import os
import sys

import numpy as np

RUN = datetime.date(2021, 3, 15)
EPOCH = datetime.date(1960, 1, 1)
TIMES = np.array([1.0, 2.0, 5.0, 10.0])
BASE = {"x": 1.5, "y": 0.5, "a1": 1.0, "a2": 2.0, "a3": 3.0,
        "usd1y": 0.01, "usd2y": 0.02, "usd5y": 0.03, "usd10y": 0.04,
        "eur1y": 0.005, "eur2y": 0.01, "eur5y": 0.02, "eur10y": 0.025, "eurusd": 1.2}
POINTS = {"USD": ["usd1y", "usd2y", "usd5y", "usd10y"], "EUR": ["eur1y", "eur2y", "eur5y", "eur10y"]}


def d(y, m, day):
    return datetime.date(y, m, day)


# Bonds priced from their own flows: (InstID, type, currency, [(date, amount)]).
BONDS = [
    ("B1", "RefLit", "USD", [(d(2021, 9, 15), 2.5), (d(2022, 3, 15), 102.5)]),
    ("B2", "RefLit", "USD", [(d(2023, 3, 15), 100.0)]),
    ("B3", "RefLit", "USD", [(d(2022, 3, 15), 3.0), (d(2023, 3, 15), 3.0), (d(2024, 3, 15), 3.0), (d(2025, 3, 15), 103.0)]),
    ("B4", "RefLit", "USD", [(d(2028, 3, 15), 100.0)]),
    ("B5", "RefLit", "USD", [(d(2021, 3, 15), 1.0), (d(2033, 6, 15), 100.0)]),
    ("K1", "RefKey", "USD", [(d(2026, 3, 15), 1000.0)]),
    ("C1", "RefCur", "USD", [(d(2024, 3, 15), 500.0)]),
    ("C2", "RefCur", "EUR", [(d(2028, 3, 15), 800.0)]),
    ("S1", "RefSet", "EUR", [(d(2027, 3, 15), 600.0)]),   # its method sets ccy to 'EUR'
]
# Positions priced from instrument variables: (InstID, type, currency, nom, k).
PLAIN = [("D1", "Direct", "USD", 10, 1), ("A1", "ArrIdx", "USD", 20, 1), ("V1", "ArrVar", "USD", 30, 3),
         ("V2", "ArrVar", "USD", 25, 1), ("I1", "ReadIf", "USD", 40, 1), ("E1", "External", "USD", 50, 1),
         ("X1", "Explicit", "USD", 1000, 1), ("X2", "Explicit", "EUR", 2000, 1), ("F1", "FxSpot", "USD", 70, 1)]


def pv(flows, ccy, m):
    ys = np.array([m[p] for p in POINTS[ccy]])
    total = 0.0
    for date, amount in flows:
        if date <= RUN:
            total += amount
            continue
        t = (date - RUN).days / 365.25
        y = np.interp(t, TIMES, ys)   # flat beyond the ends, as the built-in
        total += amount * (1.0 + y) ** -t
    return total * (m["eurusd"] if ccy == "EUR" else 1.0)


def value(inst, m):
    kind = inst[1]
    if kind in ("RefLit", "RefKey", "RefCur", "RefSet"):
        return pv(inst[3], inst[2], m)
    _, _, ccy, nom, k = inst
    if kind == "Direct":
        return nom * m["x"]
    if kind == "ArrIdx":
        return nom * m["a2"]
    if kind == "ArrVar":
        return nom * m["a%d" % k]
    if kind == "ReadIf":
        return nom * m["y"] if m["x"] > 1 else nom
    if kind == "FxSpot":
        return nom * m["eurusd"]   # GET_FX_SPOT('EUR') in a USD run
    if kind == "External":
        return nom * (2.0 * m["x"] + 1.0)   # the C function twice_plus_one
    if kind == "Explicit":
        return pv([(d(2022, 3, 15), 0.04 * nom), (d(2027, 3, 15), 1.04 * nom)], ccy, m)
    raise ValueError(kind)


def shifted(**moves):
    m = dict(BASE)
    for k, v in moves.items():
        m[k] += v
    return m


SCENARIOS = [  # in the order of the project's analysis list
    ("scurve", shifted(**{p: 0.01 for p in POINTS["USD"] + POINTS["EUR"]})),
    ("sbp", shifted(**{p: 0.0001 for p in POINTS["USD"]})),
    ("sx", shifted(x=0.1)),
    ("sy", shifted(y=0.1)),
    ("sarr", shifted(a1=0.1, a2=0.2, a3=0.3)),
    ("sgbp", dict(BASE)),   # the curve of the reference `other`, which no position reads
    ("sfx", shifted(eurusd=0.1)),
]
SENS = ["x", "y", "a2", "a3", "usd5y", "eur5y"]
PDUR = ["usd1y", "usd2y", "usd5y", "usd10y", "eur5y"]


def step(x):
    return max(abs(x * 1e-4), 1e-6)


def central(inst, name):
    h = step(BASE[name])
    return (value(inst, shifted(**{name: h})) - value(inst, shifted(**{name: -h}))) / (2 * h)


def compute():
    rows = []
    for inst in BONDS + PLAIN:
        v0 = value(inst, BASE)
        for number, (name, m) in enumerate(SCENARIOS, start=1):
            rows.append((inst[0], "SCEN", str(number), value(inst, m) - v0))
        for name in SENS:
            rows.append((inst[0], "SENS", name, central(inst, name)))
        for name in PDUR:
            rows.append((inst[0], "PDUR", name, -central(inst, name) / abs(v0)))
    return [["InstID", "kind", "item", "expected"]] + [[r[0], r[1], r[2], repr(float(r[3]))] for r in rows]


def differences(stored, computed):
    """The rows where the stored table and the computed one differ (none: the same)."""
    if len(stored) != len(computed):
        return ["%d rows stored, %d computed" % (len(stored), len(computed))]
    out = []
    for n, (s_row, c_row) in enumerate(zip(stored, computed), start=1):
        if s_row[:3] != c_row[:3] or len(s_row) != len(c_row):
            out.append("row %d: %s, computed %s" % (n, s_row, c_row))
        elif n > 1 and abs(float(s_row[3]) - float(c_row[3])) > 1e-12 * max(1.0, abs(float(c_row[3]))):
            out.append("row %d: %s stored, %s computed" % (n, s_row[3], c_row[3]))
    return out


def main():
    path = os.path.join(os.path.dirname(__file__), "..", "e2e", "data", "freach_expected.csv")
    rows = compute()
    if "--check" in sys.argv:
        with open(path, newline="") as f:
            problems = differences(list(csv.reader(f)), rows)
        for p in problems:
            print(p)
        if problems:
            print("the stored factor-reach numbers differ from this script's; rerun it without --check")
            return 1
        print("factor-reach reference numbers match (%d rows)" % (len(rows) - 1))
        return 0
    with open(path, "w", newline="") as f:
        csv.writer(f).writerows(rows)
    return 0


if __name__ == "__main__":
    sys.exit(main())
