#!/usr/bin/env python3
"""Durations of tests/e2e/cashflow_short_durations.qor with numpy, from the rules of
docs/engine-cashflow-evaluation.md ("Units and definitions") and docs/cashflow-analysis.md
(INSTCFS): a position's flows A_i due at t_i = (date - run date) / 365.25 are priced at a flat
annual yield y = 0.04; its Macaulay duration is sum(t_i PV_i) / V and its convexity
sum(t_i^2 PV_i) / V over the future flows, PV_i = A_i (1 + y)^-t_i and V = sum PV_i; the modified
pair multiplies them by 1 / (1 + y) and its square. These are ratios of one position: the
holding and a short position multiply the flows and the value alike, so they give the same
figures as the unit position. Both result data sets must hold them: INSTCFS (Duration,
Convexity, ModDuration, ModConvx on each flow row) and ALLPRICE_V (MacaulayDur, MacaulayCnvx,
ModifiedDur, ModifiedCnvx of the base state), for the long deposit D1, the same deposit held
short twice over (S1), written as a negative flow (N1), and a short two-flow position (S2).
The values (Value, Disc_Amount) carry the holding and the sign.
Run it with the expected file as its argument; it fails when one is off or missing."""
import datetime
import sys

import numpy as np

from reference_check import compare, number, printed_tables

RUN_DATE = datetime.date(2021, 1, 1)
YIELD = 0.04
# position -> (holding, short, [(payment date, amount)]), in book order (InstNumber 1, 2, ...)
POSITIONS = {
    "D1": (1, 0, [(datetime.date(2021, 3, 1), 1000000.0)]),
    "S1": (2, 1, [(datetime.date(2021, 3, 1), 1000000.0)]),
    "N1": (1, 0, [(datetime.date(2021, 3, 1), -1000000.0)]),
    "S2": (3, 1, [(datetime.date(2021, 7, 1), 50.0), (datetime.date(2023, 1, 1), 1050.0)]),
}


def figures(holding, short, flows):
    """The position's value, its flows' present values and its four ratios."""
    sign = -holding if short else holding
    t = np.array([(d - RUN_DATE).days / 365.25 for d, _ in flows])
    amounts = sign * np.array([a for _, a in flows])
    pv = amounts * (1 + YIELD) ** -t
    value = pv.sum()
    duration = (t * pv).sum() / value
    convexity = (t * t * pv).sum() / value
    return value, pv, (duration, convexity, duration / (1 + YIELD), convexity / (1 + YIELD) ** 2)


want, got = {}, {}
tables = printed_tables(sys.argv[1]) if len(sys.argv) > 1 else {}
instcfs = tables.get("RES.INSTCFS", [])
allprice = {int(number(row["InstNumber"])): row for row in tables.get("RES.ALLPRICE_V", [])}
ratios = ("Duration", "Convexity", "ModDuration", "ModConvx")
price_columns = ("MacaulayDur", "MacaulayCnvx", "ModifiedDur", "ModifiedCnvx")
for number_in_book, (inst, (holding, short, flows)) in enumerate(POSITIONS.items(), 1):
    value, pv, four = figures(holding, short, flows)
    want[f"{inst} Value"] = (value, 1e-12)
    got[f"{inst} Value"] = number(allprice[number_in_book]["Value"]) if number_in_book in allprice else None
    for name, column, x in zip(ratios, price_columns, four):
        want[f"{inst} ALLPRICE_V {column}"] = (x, 1e-11)
        row = allprice.get(number_in_book)
        got[f"{inst} ALLPRICE_V {column}"] = number(row[column]) if row else None
        for k in range(1, len(flows) + 1):
            want[f"{inst} INSTCFS {k} {name}"] = (x, 1e-11)
    for k in range(1, len(flows) + 1):
        want[f"{inst} INSTCFS {k} Disc_Amount"] = (pv[k - 1], 1e-12)
for row in instcfs:
    key = f"{row['InstID']} INSTCFS {int(number(row['CFNumber']))}"
    for name in ratios + ("Disc_Amount",):
        got[f"{key} {name}"] = number(row[name])
failed = compare(want, got)
sys.exit(1 if failed else 0)
