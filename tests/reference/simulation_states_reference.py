#!/usr/bin/env python3
"""Runs tests/e2e/simulation_states.qor through qor in a fresh directory and checks the files it
exports, in plain Python (standard library only).

- Every SIMSTATE row of the first run follows from its SHOCKS rows and the base market: the
  Cholesky factor of cov = [[0.04, 0.006], [0.006, 0.09]] pivoted on the largest remaining share
  of a row's own variance (PIVOT, the default) gives the change of horizon h as sqrt(t_h - t_(h-1)) L z_h; the
  additive factor x1 (base 1) adds it, the multiplicative factor x2 (base 2) is multiplied by
  2.71828182846 to its power, horizon after horizon. In the case conditional on CatA only x1
  moves: x2 stays 2. Each case draws the same normals (the stream starts again from the seed).
- Every SIMREPS row pairs a replication's P/L with its state: P/L = 100 (x1 - 1) - 50 (x2 - 2).
- The run that read the states back (STATELIB=) wrote SIMSTAT, SIMVALUE and SIMSTATE files that
  are byte for byte the first run's; so did the run that read the prices back too (VALUELIB=),
  for SIMSTAT and SIMVALUE.
- The two runs over damaged states (cut off, a state taken out) fail with a line naming what
  they found, so the program ends with code 1.

Usage: simulation_states_reference.py QOR E2E_DIR"""
import math
import os
import sys

from reference_check import check, checked_run, close, csv_rows
from simulation_shocks_reference import pivoted_cholesky

COV = [[0.04, 0.006], [0.006, 0.09]]
HORIZONS = [1, 3]
BASE = [1.0, 2.0]
ADDITIVE = [True, False]
E = 2.71828182846


def expected_states(shocks, case):
    """Factor values per (time, replication) of one case from its SHOCKS rows."""
    normals = {}
    for row in shocks:
        if int(float(row["SimulationCase"])) == case:
            normals.setdefault(int(float(row["SimulationReplication"])), {})[int(float(row["_I_"]))] = float(row["_Z_"])
    order, low = pivoted_cholesky(COV)
    n = len(COV)
    states = {}
    for replication, z in normals.items():
        value = BASE[:]
        previous = 0
        for h, t in enumerate(HORIZONS):
            step = math.sqrt(t - previous)
            previous = t
            for i in range(n):
                shock = step * sum(low[i][j] * z[h * n + j + 1] for j in range(i + 1))
                f = order[i]
                if case == 1 and f == 1:
                    continue            # conditional on CatA: x2 keeps its base value
                value[f] = value[f] + shock if ADDITIVE[f] else value[f] * E ** shock
            states[(h + 1, replication)] = value[:]
    return states


def check_run(code, work):
    check(code == 1, f"qor ended with code {code} (the runs over damaged states fail)")
    with open(os.path.join(work, "log"), encoding="utf-8", errors="replace") as f:
        log = " ".join(f.read().split())
    for line in ("ERROR: S1.STATES holds 12 states of analysis mc; this run expects 16.",
                 "ERROR: State 6 of S1.STATES is replication 3, time 2 of analysis mc; this run expects "
                 "replication 3, time 1 of simulation case 0 there."):
        check(log.count(line) == 1, f"the log says once: {line}")
    out = os.path.join(work, "data", "scratch")

    for name, run, what in (("simstat", 2, "the states"), ("simvalue", 2, "the states"),
                            ("simstate", 2, "the states"), ("simstat", 5, "states and prices"),
                            ("simvalue", 5, "states and prices")):
        with open(os.path.join(out, f"{name}_1.csv"), "rb") as f1, open(os.path.join(out, f"{name}_{run}.csv"), "rb") as f2:
            first, again = f1.read(), f2.read()
        check(len(first) > 0 and first == again,
              f"{name.upper()} of the run reading {what} back is the first run's, byte for byte")

    shocks = csv_rows(os.path.join(out, "shocks_1.csv"))
    states = csv_rows(os.path.join(out, "simstate_1.csv"))
    check(len(states) == 16, f"{len(states)} SIMSTATE rows (2 cases x 4 replications x 2 horizons)")
    for case in (0, 1):
        want = expected_states(shocks, case)
        for row in states:
            if int(float(row["SimulationCase"])) != case:
                continue
            key = (int(float(row["SimulationTime"])), int(float(row["SimulationReplication"])))
            got = [float(row["x1"]), float(row["x2"])]
            check(key in want and all(close(g, w) for g, w in zip(got, want[key])),
                  f"case {case} time {key[0]} replication {key[1]}: x1, x2 {got!r} vs {want.get(key)!r}")

    reps = csv_rows(os.path.join(out, "simreps_1.csv"))
    check(len(reps) == 16, f"{len(reps)} SIMREPS rows")
    for row in reps:
        pl = 100.0 * (float(row["x1"]) - 1.0) - 50.0 * (float(row["x2"]) - 2.0)
        check(close(float(row["PL"]), pl), f"SIMREPS case {row['SimulationCase']} time {row['SimulationTime']} "
              f"replication {row['SimulationReplication']}: P/L {row['PL']} vs {pl!r} from its factors")


def main(qor, e2e):
    return checked_run(qor, e2e, "simulation_states.qor", check_run)

if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
