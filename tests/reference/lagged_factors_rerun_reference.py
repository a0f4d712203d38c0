#!/usr/bin/env python3
"""Runs tests/e2e/lagged_factors_rerun.qor through qor in a fresh directory and compares every
data set the reruns on the whole run's states exported with the whole run's, in one table of
(rerun, data set) cases, in plain Python (standard library only).

The book prices a lagged risk factor r (lag grid D=(1 2 3 7)) and its lags under a scenario, a
sensitivity, a delta-normal value at risk, and covariance, historical, series and model Monte
Carlo simulations. The reruns and what each must give:

- st: on the whole run's states (STATELIB=): every data set, prices and states included;
- sv: on its states and prices (STATELIB= VALUELIB=): every data set but the prices, which a run
  that reads its prices back does not write.

Every data set equals the whole run's, row for row and value for value, as the exported text of
its numbers (RAW: every bit). Beside the table: the whole run's STATES holds r and its four lag
points, and r moves from state to state (a state priced at the base value would hide in a rerun
that read no lags back only if nothing moved).

Usage: lagged_factors_rerun_reference.py QOR E2E_DIR"""
import os
import sys

from reference_check import check, checked_run, csv_table as rows, first_difference

SETS = ["summary", "scen", "sens", "dvar", "simstat", "simdens", "simvalue", "simstate", "allprice", "allprice_a",
        "states", "states_a"]
CASES = {
    "st": SETS,
    "sv": [s for s in SETS if not s.startswith("allprice")],
}


def check_run(code, work):
    check(code == 0, f"qor ended with code {code}")
    out = os.path.join(work, "data", "scratch")
    for variant, sets in CASES.items():
        for name in sets:
            mine, whole = os.path.join(out, f"{variant}_{name}.csv"), os.path.join(out, f"whole_{name}.csv")
            if not os.path.exists(mine) or not os.path.exists(whole):
                check(False, f"{variant:3} {name:10} was not written")
                continue
            a, b = rows(whole), rows(mine)
            check(len(a) > 1 and a == b, f"{variant:3} {name:10} equals the whole run's ({len(a) - 1} rows) "
                                          f"{first_difference(a, b)}".rstrip())
    path = os.path.join(out, "whole_states.csv")
    if not os.path.exists(path):
        check(False, "the whole run wrote no STATES")
        return
    states = rows(path)
    header = [c.lower() for c in states[0]]
    wanted = ["r", "r_lag1", "r_lag2", "r_lag3", "r_lag4"]
    check(all(c in header for c in wanted), f"the whole run's STATES holds {', '.join(wanted)}")
    if "r" in header and "analysisname" in header:
        by_analysis = {}
        for row in states[1:]:
            by_analysis.setdefault(row[header.index("analysisname")].strip(), set()).add(row[header.index("r")])
        for analysis in ["up", "sens", "dn", "cv", "hs", "ser", "mc"]:
            values = by_analysis.get(analysis, set())
            check(len(values) >= 1, f"the whole run's STATES holds states of {analysis} ({len(values)} values of r)")
        moved = [a for a in ["cv", "hs", "ser", "mc"] if len(by_analysis.get(a, set())) > 1]
        check(len(moved) == 4, f"r moves from state to state in every simulation ({', '.join(moved)})")


def main(qor, e2e):
    return checked_run(qor, e2e, "lagged_factors_rerun.qor", check_run)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
