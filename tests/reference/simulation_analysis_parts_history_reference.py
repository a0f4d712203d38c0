#!/usr/bin/env python3
"""Runs tests/e2e/simulation_analysis_parts_history.qor through qor in a fresh directory and checks,
in plain Python (standard library only), that each analysis part of a historical simulation,
whose windows are dealt round-robin (part p of 2 prices windows p, p + 2, ...), computes its
SIMSTAT, SIMVALUE quintile classes and SIMDENS grid over its own windows only, in each case
(unconditional, conditional on CatA) and horizon, and that part 2 reading its states back
(STATELIB=) writes the same.

The whole run's SIMVALUE gives every window's P/L per cell, case and horizon; from a part's own
values: NRep and N, mean, standard deviation (divisor n - 1), minimum, median and maximum; each
SIMVALUE row's P/L equals the whole run's and its quintile class follows the part's own cut points
at 0.2, 0.4, 0.6 and 0.8; the density grid starts 3 bandwidths (0.5 IQR / n^0.2) below the
part's minimum.

Usage: simulation_analysis_parts_history_reference.py QOR E2E_DIR"""
import os
import sys

from reference_check import check, checked_run, close, csv_rows
from simulation_reference import kernel_bandwidth, moments, quantile

PARTS = 2


def key(row):
    """A row's cell, case and horizon."""
    return (row["desk"].strip(), int(float(row["SimulationCase"])), int(float(row["SimulationTime"])))


def replication(row):
    return int(float(row["SimulationReplication"]))


def check_part(out, prefix, part, whole):
    own = {}
    for (k, r), pl in whole.items():
        if (r - 1) % PARTS == part - 1:
            own.setdefault(k, []).append(pl)
    stats = csv_rows(os.path.join(out, f"{prefix}_simstat.csv"))
    check(len(stats) == len(own), f"{prefix}: {len(stats)} SIMSTAT rows, one per cell, case and horizon")
    for row in stats:
        k = key(row)
        s = sorted(own[k])
        mean, std, _, _ = moments(s, 2)
        want = {"Mean": mean, "Std": std, "Min": s[0], "Median": quantile(s, 0.5, 1), "Max": s[-1]}
        ok = int(float(row["NRep"])) == len(s) and int(float(row["N"])) == len(s)
        ok = ok and all(close(float(row[name]), value, 1e-10) for name, value in want.items())
        check(ok, f"{prefix} {k}: NRep {row['NRep']}, mean {row['Mean']}, median {row['Median']} over the part's "
                  f"{len(s)} windows (mean {mean!r})")

    rows = csv_rows(os.path.join(out, f"{prefix}_simvalue.csv"))
    check(len(rows) == sum(len(v) for v in own.values()) and
          all((replication(r) - 1) % PARTS == part - 1 for r in rows),
          f"{prefix}: {len(rows)} SIMVALUE rows, each of a window of part {part}")
    wrong = 0
    for row in rows:
        k = key(row)
        s = sorted(own[k])
        cuts = [quantile(s, p, 1) for p in (0.2, 0.4, 0.6, 0.8)]
        pl = float(row["PL"])
        if pl != whole[(k, replication(row))] or int(float(row["Quintile"])) != 1 + sum(1 for c in cuts if not c > pl):
            wrong += 1
    check(wrong == 0, f"{prefix}: {wrong} SIMVALUE rows off the whole run's P/L or the part's own quintile classes")

    firsts = {}
    for row in csv_rows(os.path.join(out, f"{prefix}_simdens.csv")):
        firsts.setdefault(key(row), float(row["Profit"]))
    for k, first in firsts.items():
        s = sorted(own[k])
        h = kernel_bandwidth(s)
        check(close(first, s[0] - 3 * h, 1e-9), f"{prefix} {k}: the density grid starts at {first!r}, "
                                                 f"3 bandwidths below the part's minimum ({s[0] - 3 * h!r})")


def check_run(code, work):
    check(code == 0, f"qor ended with code {code}")
    out = os.path.join(work, "data", "scratch")
    whole = {(key(r), replication(r)): float(r["PL"]) for r in csv_rows(os.path.join(out, "whole_simvalue.csv"))}
    check(len(whole) == 3 * 2 * 2 * 37, f"{len(whole)} SIMVALUE rows of the whole run")
    for prefix, part in (("part1", 1), ("part2", 2), ("again", 2)):
        check_part(out, prefix, part, whole)


def main(qor, e2e):
    return checked_run(qor, e2e, "simulation_analysis_parts_history.qor", check_run)

if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
