#!/usr/bin/env python3
"""Runs tests/e2e/combine_parts.qor through qor in a fresh directory and compares every result data
set each way of reaching the run's results exported with the whole run's, every variable of every
row, in one table of (variant, data set) cases, in plain Python (standard library only).

The book is three bonds (one short) and two calls in USD and EUR, per desk, under a sensitivity
with cross gammas and a P/L surface over EURUSD and the EUR yield. The variants:

- ppc, pp: two portfolio parts combined by a RESULTS run reading them from the part library
  (PARTLIB=), and by one writing into the parts' library without PARTLIB=;
- apc, ap: two analysis parts combined the same two ways;
- st, again: a rerun on the whole run's states (STATELIB=) and a plain run, after the combining
  runs in the same step (which took the project's own options);
- agc: the portfolio parts run to their aggregation, combined by an AGGREGATIONS run (it prices
  nothing: its SUMMARY, SENS and PLSURF only).

Each data set equals the whole run's as the exported text of its numbers (RAW: every bit), column
for column and row for row; the analysis members a combination merges (ALLPRICE_A, STATES_A) hold
the whole run's rows in the order of their key (the views join on it), so they are compared as
sets of rows.

Usage: combine_parts_reference.py QOR E2E_DIR"""
import os
import sys

from reference_check import check, check_variants, checked_run, csv_table as rows

SETS = ["summary", "sens", "plsurf", "instvals", "allprice", "allprice_a", "states", "states_a"]
# Merged by their key, not in the order the whole run made them.
KEYED = {"allprice_a", "states_a"}
CASES = {
    "ppc": SETS,
    "pp": SETS,
    "apc": SETS,
    "ap": SETS,
    "st": SETS,
    "again": SETS,
    "agc": ["summary", "sens", "plsurf"],
}


def check_run(code, work):
    check(code == 0, f"qor ended with code {code}")
    out = os.path.join(work, "data", "scratch")
    check_variants(out, CASES, KEYED, width=5)
    # The surface moves every point: no row of the whole run's PLSURF is without its factors.
    surface = rows(os.path.join(out, "whole_plsurf.csv"))
    header = surface[0]
    factors = [r for r in surface[1:] if r[header.index("Factor1")] not in ("", ".")
               and r[header.index("Factor2")] not in ("", ".")]
    check(len(surface) > 1 and len(factors) == len(surface) - 1,
          f"the whole run's PLSURF gives both factors in each of its {len(surface) - 1} rows")


def main(qor, e2e):
    return checked_run(qor, e2e, "combine_parts.qor", check_run)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
