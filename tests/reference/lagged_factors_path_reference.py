#!/usr/bin/env python3
# Independent reference for tests/e2e/lagged_factors_path.qor: the lagged values of a short rate r
# (lag grid 1, 2, 3 and 7 days) in the base case and in every simulated state, replication by
# replication, worked out from the history and the simulated path that the run printed (standard
# library only: the rule is a few lines over a grid of five points).
#
# A state dated h days after the base date (h = the state's date - the base date) has, at each
# point t of the grid, the value of its own path t days back when t <= h (the path's state of that
# date, the base date's value at t = h), else the base date's lagged values read t - h days back,
# laid linearly between the base grid's points (ages 0, 1, 2, 3, 7). RLAG(r, a) is the value at a
# on the state's grid (a line between its two neighbours; a = h is the base date's value itself,
# a = 0 the state's own r). The base case reads each point of the grid from the daily history:
# the value recorded that many days before the base date.
#
# Every state's LAG0 .. LAG7 must agree with that within 1e-12 relative: the grid's ages in years
# (k / 365.25) and the time since the base date are not all exact in binary, so an age the run
# finds equal may lie a rounding error off a neighbour, which weighs that neighbour at ~1e-16.
# The script prints one line per (analysis, horizon, age) case with the source of the value (path,
# base value, base grid, between grid points) and the replications checked, and fails on any
# state off, any case missing, or a base-case lag that is not the history's. The second model
# simulation (mc2, horizons 3, 6 and 8 on mc's draws) must have mc's values at its horizons; its
# lags are checked against mc's whole path, the steps between its horizons included.
import sys

from reference_check import printed_tables

GRID = [0.0, 1.0, 2.0, 3.0, 7.0]     # days
AGES = {"lag0": 0, "lag1": 1, "lag2": 2, "lag3": 3, "lag5": 5, "lag7": 7}
TOLERANCE = 1e-12


def number(text):
    return None if text in (".", "") else float(text)


def on_grid(values, age):
    """The value at `age` days on a grid of values at GRID: the point's own value, the line between
    its two neighbours, None beyond the last point."""
    if age > GRID[-1]:
        return None
    for i, t in enumerate(GRID):
        if t == age:
            return values[i]
        if t > age:
            t0, y0, y1 = GRID[i - 1], values[i - 1], values[i]
            return y0 + (age - t0) * (y1 - y0) / (t - t0)
    return None


def state_grid(h, path, base_grid):
    """The state's values at GRID: its own r at 0, the path inside h days, the base grid beyond."""
    out = []
    for t in GRID:
        if t <= h:
            out.append(path[int(h - t)])
        else:
            out.append(on_grid(base_grid, t - h))
    return out


def source(h, age):
    """Where the rule takes the value of RLAG(r, age) in a state h days on."""
    if age == 0:
        return "state"
    if age == h:
        return "base value"
    if age not in GRID:
        return "between state points"
    if age < h:
        return "path"
    return "base grid" if (age - h) in GRID else "between base points"


def main(path):
    tables = printed_tables(path)
    hist = tables["LDATA.HIST"]
    by_date = {float(row["date"]): float(row["r"]) for row in hist}
    base = max(by_date)
    base_grid = [by_date[base - t] for t in GRID]
    failures = 0

    prices = {int(row["StateNumber"]): row for row in tables["WORK.STATES"]}
    states = tables["O1.STATES"]

    # The base case (the state the STATES view does not list): every lag of the grid from the
    # daily history.
    listed = {int(row["StateNumber"]) for row in states}
    base_states = sorted(set(prices) - listed)
    if len(base_states) != 1:
        print(f"expected one base-case state, found {base_states}")
        return 1
    row = prices[base_states[0]]
    for name, age in AGES.items():
        want = on_grid(base_grid, age)
        got = number(row[name])
        ok = got is not None and abs(got - want) <= TOLERANCE * abs(want)
        print(f"base case {name}: run {got!r} history {want!r} {'ok' if ok else 'OFF'}")
        failures += not ok

    # The simulated states, per analysis and replication: the path by day since the base date.
    paths = {}
    for row in states:
        key = (row["AnalysisName"], row["SimulationReplication"])
        days = float(row["_date_"]) - base
        r = number(prices[int(row["StateNumber"])]["r"])
        paths.setdefault(key, {0: by_date[base]})[days] = r
    # mc2 steps the same draws as mc with horizons 3, 6 and 8: its states are mc's at those days,
    # and its lags read mc's steps between them, which are no states of its own.
    for (analysis, replication), path_by_day in list(paths.items()):
        if analysis != "mc2":
            continue
        whole = paths.get(("mc", replication), {})
        for day, r in path_by_day.items():
            if whole.get(day) != r:
                print(f"mc2 replication {replication} day {day:g}: r {r!r}, mc {whole.get(day)!r}")
                failures += 1
        paths[(analysis, replication)] = dict(whole)
    cases = {}
    for row in states:
        analysis = row["AnalysisName"]
        key = (analysis, row["SimulationReplication"])
        h = float(row["_date_"]) - base
        path_by_day = paths[key]
        if any(d not in path_by_day for d in range(int(h) + 1)):
            print(f"{key}: the path misses a day before {h}")
            failures += 1
            continue
        grid = state_grid(h, [path_by_day[d] for d in range(int(h) + 1)], base_grid)
        price = prices[int(row["StateNumber"])]
        for name, age in AGES.items():
            want = path_by_day[h] if age == 0 else path_by_day[0] if age == h else on_grid(grid, age)
            got = number(price[name])
            ok = (want is None and got is None) or (
                want is not None and got is not None and abs(got - want) <= TOLERANCE * abs(want))
            if not ok:
                print(f"{analysis} replication {row['SimulationReplication']} day {h:g} {name}: "
                      f"run {got!r} reference {want!r} OFF")
                failures += 1
            case = cases.setdefault((analysis, int(h), age), [source(h, age), 0])
            case[1] += 1

    # The table of cases: each analysis, each horizon's day, each age.
    print("analysis  day  age  source               replications")
    for (analysis, h, age), (kind, count) in sorted(cases.items()):
        print(f"{analysis:8s} {h:4d} {age:4d}  {kind:20s} {count}")
    want_days = {"mc": range(1, 9), "mc2": (3, 6, 8), "cv": range(1, 4), "hs": range(1, 4)}
    for analysis, days in want_days.items():
        for h in days:
            for age in AGES.values():
                if (analysis, h, age) not in cases:
                    print(f"no state of {analysis} at day {h} checked for age {age}")
                    failures += 1
    print(f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
