#!/usr/bin/env python3
"""Closed-form values of tests/e2e/cashflow_instcfs.qor, checked against the numbers its expected
file holds. The Bond positions of cashflow_gaps.qor (flows of A1, A2 and L1) are valued at a flat
annual yield y = 0.04 with t = (date - run date) / 365.25, a flow due on or before the run date
undiscounted. INSTCFS holds one row per flow: its present value A (1 + y)^-t (A when due), the
yield 0.04 (also for the liability, valued as the asset that mirrors it), and the position's
Macaulay duration sum(t PV) / V and convexity sum(t^2 PV) / V over its future flows (V the
position's value, the past flow included), and the modified pair D / (1 + y) and C / (1 + y)^2.
Run it with the expected file as its argument; it prints each value and fails when one is off,
when a row is missing or extra, or when INSTCFS was made without a cash-flow analysis or without
the option."""
import sys

from bond_flows import POSITIONS, YIELD, present_value, years
from reference_check import compare, number, printed_tables

def position(flows):
    """Value, Macaulay duration and convexity of a position."""
    value = sum(present_value(d, a) for d, a in flows)
    future = [(years(d), present_value(d, a)) for d, a in flows if years(d) > 0]
    return value, sum(t * pv for t, pv in future) / value, sum(t * t * pv for t, pv in future) / value


want, got = {}, {}
tables = printed_tables(sys.argv[1]) if len(sys.argv) > 1 else {}
rows = tables.get("RES.INSTCFS", [])
values = {row["InstID"]: number(row["Value"]) for row in tables.get("RES.INSTVALS", [])}
for inst, (_, _, flows) in POSITIONS.items():
    value, duration, convexity = position(flows)
    want[f"{inst} value"] = (value, 1e-12)
    got[f"{inst} value"] = values.get(inst)
    for k, (date, amount) in enumerate(flows, 1):
        name = f"{inst} flow {k}"
        want[f"{name} amount"] = (amount, 0)
        want[f"{name} PV"] = (present_value(date, amount), 1e-12)
        want[f"{name} yield"] = (YIELD, 1e-12)
        want[f"{name} Duration"] = (duration, 1e-10)
        want[f"{name} Convexity"] = (convexity, 1e-10)
        want[f"{name} ModDuration"] = (duration / (1 + YIELD), 1e-10)
        want[f"{name} ModConvx"] = (convexity / (1 + YIELD) ** 2, 1e-10)
for row in rows:
    name = f"{row['InstID']} flow {int(number(row['CFNumber']))}"
    for column, label in (("Mat_Amount", "amount"), ("Disc_Amount", "PV"), ("_Yield_", "yield"),
                          ("Duration", "Duration"), ("Convexity", "Convexity"), ("ModDuration", "ModDuration"),
                          ("ModConvx", "ModConvx")):
        got[f"{name} {label}"] = number(row[column])
failed = compare(want, got)
if tables:
    expected_rows = sum(len(f) for _, _, f in POSITIONS.values())
    if len(rows) != expected_rows:
        print("INSTCFS has %d rows, expected %d" % (len(rows), expected_rows))
        failed = True
    text = open(sys.argv[1]).read()
    for library in ("NOCF", "NOOPT"):
        listing = text[text.index(f"Directory of library {library}"):].split("\n\n")[0]
        if "INSTCFS" in listing:
            print(f"{library} holds INSTCFS")
            failed = True
sys.exit(1 if failed else 0)
