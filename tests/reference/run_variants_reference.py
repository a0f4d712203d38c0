#!/usr/bin/env python3
"""Runs tests/e2e/run_variants.qor through qor in a fresh directory and compares every result
data set that each variant of the run exported with the whole run's, in one table of
(variant, data set) cases, in plain Python (standard library only).

The book is three linear positions and a call under a scenario, a delta-normal value at risk and
a covariance simulation of 40 replications (1 + 4 + 40 states). The variants and what each must
give:

- apc: three analysis parts combined by a RESULTS run; ppc: two portfolio parts combined;
- st: a rerun on the whole run's states (STATELIB=), sv: on its states and prices (STATELIB=
  VALUELIB=), vl: on its prices alone (VALUELIB=);
- imp: the project run from an environment that imported the whole one (IMPORT ... ALL), inh:
  from one that inherits it (INHERIT=), both reading the source's instrument file where the
  source's run wrote it.

Every data set a variant writes equals the whole run's, row for row and value for value, as the
exported text of its numbers (RAW: every bit). Beside the table: the whole run's STATES holds each
of its 45 states once, and its STATES_A one row per analysis (the view joins every state to one).

Usage: run_variants_reference.py QOR E2E_DIR"""
import os
import sys

from reference_check import check, check_variants, checked_run, csv_table as rows

SETS = ["summary", "scen", "dvar", "simstat", "simdens", "simvalue", "allprice", "allprice_a", "states", "states_a"]
# What each variant writes of them: a portfolio-parts combination writes no states, a run that
# reads prices back no prices, and a rerun on prices alone no states either.
CASES = {
    "apc": SETS,
    "ppc": [s for s in SETS if not s.startswith("states")],
    "st": SETS,
    "sv": [s for s in SETS if not s.startswith("allprice")],
    "vl": [s for s in SETS if not s.startswith("allprice") and not s.startswith("states")],
    "imp": SETS,
    "inh": SETS,
}


def check_run(code, work):
    check(code == 0, f"qor ended with code {code}")
    out = os.path.join(work, "data", "scratch")
    check_variants(out, CASES, width=4)
    states = rows(os.path.join(out, "whole_states.csv"))
    numbers = [r[states[0].index("StateNumber")] for r in states[1:]]
    check(len(numbers) == 45 and len(set(numbers)) == 45,
          f"the whole run's STATES holds each of its 45 states once ({len(numbers)} rows, {len(set(numbers))} states)")
    analyses = rows(os.path.join(out, "whole_states_a.csv"))
    check(len(analyses) - 1 == 3, f"the whole run's STATES_A holds one row per analysis ({len(analyses) - 1} rows)")


def main(qor, e2e):
    return checked_run(qor, e2e, "run_variants.qor", check_run)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
