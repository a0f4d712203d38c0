#!/usr/bin/env python3
"""The gap rows of tests/e2e/cashflow_gaps_same_date.qor, whose bucket grid has two points on one
date (12 MONTH and 1 YEAR from 1 January 2021), checked against the gaps on the grid without the
repeated point: each row of a date that comes first carries the bucket amount of that date, a
repeated row 0, and every row the cumulative gap at its own date. Run it with the expected file as
its argument; it fails when a value is off or a cell or row is missing or extra."""
import datetime
import sys

from bond_flows import POSITIONS, bucket_amounts
from reference_check import compare, number, printed_tables

# The rows' dates: the run date, then m=(6 12) y=(1 3 5).
ROWS = [datetime.date(2021, 1, 1), datetime.date(2021, 7, 1), datetime.date(2022, 1, 1),
        datetime.date(2022, 1, 1), datetime.date(2024, 1, 1), datetime.date(2026, 1, 1)]
CUTS = sorted(set(ROWS))
MONTHS = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"]


def buckets(flows):
    return bucket_amounts(flows, CUTS)


def cell_flows(desk, altype):
    return [f for d, a, fs in POSITIONS.values() if desk in ("+", d) and altype in ("ALGap", a) for f in fs]


CELLS = {("+", "ALGap"), ("+", "A"), ("+", "L"), ("X", "ALGap"), ("X", "A"), ("X", "L"), ("Y", "ALGap"),
         ("Y", "A")}
want, got, problems = {}, {}, []
for desk, altype in CELLS:
    amounts = buckets(cell_flows(desk, altype))
    cumulative = [sum(amounts[:j + 1]) for j in range(len(CUTS))]
    for row, date in enumerate(ROWS):
        j = CUTS.index(date)
        first = ROWS.index(date) == row
        want["%s %s %d simple" % (desk, altype, row)] = (amounts[j] if first else 0.0, 1e-12)
        want["%s %s %d cumulative" % (desk, altype, row)] = (cumulative[j], 1e-12)

tables = printed_tables(sys.argv[1]) if len(sys.argv) > 1 else {}
if tables:
    counts = {}
    for r in tables.get("RES.ALGAPS", []):
        key = (r["desk"], r["ALtype"])
        row = counts.get(key, 0)
        counts[key] = row + 1
        date = ROWS[row] if row < len(ROWS) else None
        if date is None or r["DATE"] != "%02d%s%d" % (date.day, MONTHS[date.month - 1], date.year):
            problems.append("%s row %d dated %s" % (key, row, r["DATE"]))
        got["%s %s %d simple" % (key[0], key[1], row)] = number(r["BucketAmt"])
        got["%s %s %d cumulative" % (key[0], key[1], row)] = number(r["CumBucketAmt"])
    if set(counts) != CELLS or any(n != len(ROWS) for n in counts.values()):
        problems.append("ALGAPS cells or rows differ: %s" % counts)

failed = compare(want, got)
for p in problems:
    print("OFF:", p)
sys.exit(1 if failed or problems else 0)
