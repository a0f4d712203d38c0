#!/usr/bin/env python3
"""Closed-form values of tests/e2e/cashflow_gaps.qor, checked against the numbers its expected
file holds: the gap rows of every cell (simple and cumulative bucket amounts on the yearly grid
from 1 January 2021), the positions and value of every SUMMARY cell (and of a project without
the asset/liability classification over the same cross-classification), the present value of every
flow at the flat annual yield 0.04, and each position's value. Run it with the expected file as its
argument; it prints each value and fails when one is off, when a cell or bucket is missing or extra,
or when ALGAPS is not in class order."""
import datetime
import sys

from bond_flows import POSITIONS, YIELD, present_value, bucket_amounts
from reference_check import compare, number, printed_tables

EPOCH = datetime.date(1960, 1, 1)
CUTS = [datetime.date(2021 + k, 1, 1) for k in range(6)]   # the run date, then y=(1 2 3 4 5)


def buckets(flows):
    return bucket_amounts(flows, CUTS)


def running(amounts):
    total, out = 0.0, []
    for a in amounts:
        total += a
        out.append(total)
    return out


def cell_flows(desk, altype):
    """The flows of a cell: '+' is every desk, 'ALGap' (written '+' before the sort renames it)
    every asset/liability type."""
    flows = []
    for d, a, f in POSITIONS.values():
        if desk in ("+", d) and altype in ("ALGap", a):
            flows += f
    return flows



want, got, problems = {}, {}, []
tables = printed_tables(sys.argv[1]) if len(sys.argv) > 1 else {}
MONTHS = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"]
CUT_TEXT = ["%02d%s%d" % (c.day, MONTHS[c.month - 1], c.year) for c in CUTS]

# ALGAPS of the project classified by desk: every cell a row per cut point, in class order.
# The whole book ('+') has an A and an L row of its own beside its net row.
CELLS = {("+", "ALGap"), ("+", "A"), ("+", "L"), ("X", "ALGap"), ("X", "A"), ("X", "L"), ("Y", "ALGap"),
         ("Y", "A")}
for desk, altype in CELLS:
    simple = buckets(cell_flows(desk, altype))
    for b, (s, c) in enumerate(zip(simple, running(simple))):
        want["RES %s %s %d simple" % (desk, altype, b)] = (s, 1e-12)
        want["RES %s %s %d cumulative" % (desk, altype, b)] = (c, 1e-12)
# The projects without a desk: one column each.
for lib, column, word in (("SIMPLE", "BucketAmt", "simple"), ("CUM", "CumBucketAmt", "cumulative")):
    for altype in ("ALGap", "A", "L"):
        simple = buckets(cell_flows("+", altype))
        values = simple if word == "simple" else running(simple)
        for b, v in enumerate(values):
            want["%s %s %d %s" % (lib, altype, b, word)] = (v, 1e-12)
# SUMMARY: every crossing of desk and asset/liability type that positions reach ('+' the total
# over either) counts its positions and adds their values.
SUMMARY_CELLS = {(d, a) for d in ("+", "X", "Y") for a in ("+", "A", "L")
                 if any(d in ("+", pd) and a in ("+", pa) for pd, pa, _ in POSITIONS.values())}
for desk, altype in SUMMARY_CELLS:
    held = [f for d, a, f in POSITIONS.values() if desk in ("+", d) and altype in ("+", a)]
    want["SUMMARY %s %s NInst" % (desk, altype)] = (len(held), 0)
    want["SUMMARY %s %s MtM" % (desk, altype)] = (sum(present_value(d, a) for f in held for d, a in f), 1e-12)
# The project without ALTYPE= over the same cross-classification: by desk alone.
AGAIN_CELLS = {"+", "X", "Y"}
for desk in AGAIN_CELLS:
    held = [f for d, _, f in POSITIONS.values() if desk in ("+", d)]
    want["AGAIN %s NInst" % desk] = (len(held), 0)
    want["AGAIN %s MtM" % desk] = (sum(present_value(d, a) for f in held for d, a in f), 1e-12)
# Each flow's present value at the yield, and each position's value.
for inst, (_, _, flows) in POSITIONS.items():
    for k, (date, amount) in enumerate(flows, start=1):
        want["PV %s %d" % (inst, k)] = (present_value(date, amount), 1e-12)
        want["yield %s %d" % (inst, k)] = (YIELD, 1e-12)
    want["value %s" % inst] = (sum(present_value(d, a) for d, a in flows), 1e-12)
    want["sum PV %s" % inst] = (sum(present_value(d, a) for d, a in flows), 1e-12)


def read_gaps(lib, rows, has_desk):
    keys = []
    for row in rows:
        desk = row["desk"] if has_desk else "+"
        key = (desk, row["ALtype"])
        if not keys or keys[-1] != key:
            keys.append(key)
            bucket = 0
        if row["DATE"] != CUT_TEXT[bucket]:
            problems.append("%s %s bucket %d dated %s" % (lib, key, bucket, row["DATE"]))
        prefix = "%s %s %s %d" % (lib, desk, row["ALtype"], bucket) if has_desk else "%s %s %d" % (lib, row["ALtype"], bucket)
        if "BucketAmt" in row:
            got[prefix + " simple"] = number(row["BucketAmt"])
        if "CumBucketAmt" in row:
            got[prefix + " cumulative"] = number(row["CumBucketAmt"])
        bucket += 1
    # The sort runs before the totals are renamed: '+' (ALGap) comes first in each desk.
    order = [(d, "+" if a == "ALGap" else a) for d, a in keys]
    if order != sorted(order):
        problems.append("%s is not in class order: %s" % (lib, keys))
    return set(keys)


if tables:
    if read_gaps("RES", tables.get("RES.ALGAPS", []), True) != CELLS:
        problems.append("RES.ALGAPS cells differ")
    read_gaps("SIMPLE", tables.get("SIMPLE.ALGAPS", []), False)
    read_gaps("CUM", tables.get("CUM.ALGAPS", []), False)
    if any("CumBucketAmt" in r for r in tables.get("SIMPLE.ALGAPS", [])) or \
            any("BucketAmt" in r for r in tables.get("CUM.ALGAPS", [])):
        problems.append("a single bucket type wrote both columns")
    if "NOGRID.ALGAPS" in tables:
        problems.append("a project without a bucket grid wrote gap rows")
    summary = tables.get("RES.SUMMARY", [])
    if {(row["desk"], row["ALtype"]) for row in summary} != SUMMARY_CELLS or len(summary) != len(SUMMARY_CELLS):
        problems.append("RES.SUMMARY cells differ")
    for row in summary:
        got["SUMMARY %s %s NInst" % (row["desk"], row["ALtype"])] = number(row["NInst"])
        got["SUMMARY %s %s MtM" % (row["desk"], row["ALtype"])] = number(row["MtM"])
    again = tables.get("AGAIN.SUMMARY", [])
    if [row["desk"] for row in again] != ["X", "Y", "+"] or any("ALtype" in row for row in again):
        problems.append("AGAIN.SUMMARY is not by desk alone")
    for row in again:
        got["AGAIN %s NInst" % row["desk"]] = number(row["NInst"])
        got["AGAIN %s MtM" % row["desk"]] = number(row["MtM"])
    for row in tables.get("RES.CASHFLOW", []):
        got["PV %s %s" % (row["InstID"], row["CFNumber"])] = number(row["Disc_Amount"])
        got["yield %s %s" % (row["InstID"], row["CFNumber"])] = number(row["_Yield_"])
    for row in tables.get("WORK.JOINED", []):
        got["value %s" % row["InstID"]] = number(row["Value"])
        got["sum PV %s" % row["InstID"]] = number(row["SumPV"])
        if int(row["Flows"]) != len(POSITIONS[row["InstID"]][2]):
            problems.append("ALLCASHFLOW joins %s flows of %s" % (row["Flows"], row["InstID"]))

failed = compare(want, got)
for p in problems:
    print("OFF:", p)
sys.exit(1 if failed or problems else 0)
