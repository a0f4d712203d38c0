#!/usr/bin/env python3
# Independent reference for tests/e2e/lagged_factors_cases.qor, written from docs/simulation.md
# ("Lagged risk factors"): RLAG of a short rate r (lag grid 1, 2 and 5 days) at ages 2.999, 3 and
# 3.001 days, in the base case and in every state of a covariance simulation 3 days after the base
# date, from the daily history and the states the run printed.
#
# The rules, with h the state's days since the base date (0 in the base case):
# - the state's points: its own r at age 0; at a point t <= h its path's value t days back, here
#   the line between the base date (day 0) and the state (day h), the only states its replication
#   recorded; at a point t > h the base date's lag at t - h, the line between the base grid's
#   points (which the history gives, one per day back);
# - RLAG(r, a) for a != h: the line between the state's two points around a (numpy's interp);
#   for a = h exactly: the base date's value of r itself.
# So at h = 3 the ages 2.999 and 3.001 lie on the line between the state's 2- and 5-day points
# and the age 3 is the base value: the script checks each, that the turn is there (the base value
# is off that line in some state), and that the factor without history (s) and the negative age
# give no value anywhere.
import sys

import numpy as np

from reference_check import printed_tables

GRID = np.array([0.0, 1.0, 2.0, 5.0])     # days
AGES = {"age2999": 2.999, "age3": 3.0, "age3001": 3.001}
TOLERANCE = 1e-12


def number(text):
    return None if text in (".", "") else float(text)


def rlag(points, h, base_value, age):
    """RLAG at `age` days in a state h days on whose values at GRID are `points`."""
    if age == h:
        return base_value
    if age > GRID[-1]:
        return None
    return float(np.interp(age, GRID, points))


def main(path):
    tables = printed_tables(path)
    by_date = {float(row["date"]): float(row["r"]) for row in tables["LDATA.HIST"]}
    base = max(by_date)
    base_value = by_date[base]
    base_grid = np.array([by_date[base - t] for t in GRID])
    prices = {int(row["StateNumber"]): row for row in tables["WORK.STATES"]}
    dates = {int(row["StateNumber"]): float(row["_date_"]) for row in tables["O1.STATES"]}
    failures, turns, checked = 0, 0, 0

    def check(ok, text):
        nonlocal failures
        print(f"{text} {'ok' if ok else 'OFF'}")
        failures += not ok

    for state, row in sorted(prices.items()):
        h = dates[state] - base if state in dates else 0.0
        r = number(row["r"])
        if h == 0:
            points = base_grid
        else:
            # The path inside h days: the line from the base date's value to the state's own.
            points = np.array([np.interp(h - t, [0.0, h], [base_value, r]) if t <= h
                               else np.interp(t - h, GRID, base_grid) for t in GRID])
        line = float(np.interp(3.0, GRID, points))
        turns += h == 3 and abs(line - base_value) > 1e-9
        for name, age in AGES.items():
            want = rlag(points, h, base_value, age)
            got = number(row[name])
            ok = got is not None and abs(got - want) <= TOLERANCE * abs(want)
            check(ok, f"state {state} (day {h:g}) {name}: run {got!r} reference {want!r}")
            checked += 1
        for name in ("s1", "neg"):
            check(number(row[name]) is None, f"state {state} (day {h:g}) {name}: run {row[name]} (no value)")
    check(len(prices) == 7 and len(dates) == 6 and all(d - base == 3 for d in dates.values()),
          f"the base case and six states 3 days on ({len(prices)} priced, days {sorted({d - base for d in dates.values()})})")
    check(turns > 0, f"the base value is off the line at 3 days in {turns} states")
    print(f"{checked} lagged values checked, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
