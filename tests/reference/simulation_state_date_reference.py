#!/usr/bin/env python3
"""Closed-form values of tests/e2e/simulation_state_date.qor, checked against the numbers its
expected file holds. The base date is Monday 15 March 2021; horizons 1 and 3 weekdays are Tuesday
16 and Thursday 18 March. In every state, at its horizon's date d:
- desk B: 365.25 (expiry - d) / 365.25 with expiry 15 March 2022, P/L -(d - base);
- desks C and D: 1000 (1.04)^-((15 March 2026 - d) / 365.25), P/L against the base date's value.
Run it with the expected file as its argument; it prints each check and fails when one is off."""
import datetime
import sys

from reference_check import check, failures, number, printed_tables

EPOCH = datetime.date(1960, 1, 1)


def day(y, m, d):
    return (datetime.date(y, m, d) - EPOCH).days


BASE = day(2021, 3, 15)
HORIZON_DATES = {1: day(2021, 3, 16), 2: day(2021, 3, 18)}
EXPIRY = day(2022, 3, 15)
FLOW_DATE, FLOW, YIELD = day(2026, 3, 15), 1000.0, 0.04


def clock(d):
    return 365.25 * (EXPIRY - d) / 365.25


def bond(d):
    return FLOW * (1 + YIELD) ** (-(FLOW_DATE - d) / 365.25)


def value_at(desk_or_inst, d):
    return clock(d) if desk_or_inst in ("B", "C1") else bond(d)


def close(x, want, tolerance=1e-12):
    return x is not None and abs(x - want) <= tolerance * max(1.0, abs(want))


tables = printed_tables(sys.argv[1])
for row in tables["WORK.DATED"]:
    d = HORIZON_DATES[int(row["SimulationTime"])]
    desk = row["desk"]
    value, pl = number(row["Value"]), number(row["PL"])
    want = value_at(desk, d)
    check(int(row["_date_"]) == d and close(value, want) and close(pl, want - value_at(desk, BASE), 1e-9),
          f"desk {desk} horizon {row['SimulationTime']} rep {row['SimulationReplication']}: "
          f"date {row['_date_']} value {value} P/L {pl} (closed form {want!r} at {d})")
for row in tables["WORK.PRICES"]:
    d = int(row["_date_"])
    state = int(row["StateNumber"])
    want_date = BASE if state == 0 else HORIZON_DATES[2 - state % 2]
    want = value_at(row["InstID"], want_date)
    check(d == want_date and close(number(row["Value"]), want),
          f"{row['InstID']} state {state}: date {d} value {row['Value']} (closed form {want!r} at {want_date})")
again = tables["WORK.AGAIN"][0]
check(again["States"] == again["Equal"] == "28", f"read back: {again['Equal']} of {again['States']} prices equal")
sys.exit(1 if failures else 0)
