#!/usr/bin/env python3
"""Runs tests/e2e/mitigation_split_paths.qor through qor in a fresh directory and checks two books
under mitigation on every path that reaches their results:

- every data set each path exported (a rerun over the whole run's prices, vl; over its states and
  prices, sv; two analysis parts combined by RESULTS, apc; two portfolio parts combined by RESULTS,
  ppc) equals the whole run's, every variable of every row (RAW: every bit);
- the whole run's figures equal numpy's on the run's own states (SIMSTATE: x and fx in each of
  the 200 replications), by the rules of docs/counterparty.md, "Exposure", and
  docs/mitigation-run.md:
  book A: F1 = 1000 (x - 0.75) covered by M1 = 300 fx, the collateral the method takes being
  300 fx of the state: F1's adjusted exposure max(F1 - 300 fx, 0) (the method's _EXPOSURE_ is the
  deal's value); F2 = 100 (x - 1);
  book B: E1 = 500 x covered by cash M1 = 300: adjusted exposure max(500 x - 300, 0), the
  collateral min(300, 500 x); B1 = 30 x.
  A counterparty's exposure is its deals' adjusted exposures, its Collateral their exposures
  less the adjusted ones; its MtM counts no mitigant. ALLMITIGATION holds the base case and then
  the states in replication order: EXPOSURE, ADJEXPOSURE, MITIGANT_VAL, MITIGANT_ADJVAL of each.
  SIMSTAT and SIMVALUE hold each counterparty's exposure in every replication.

Usage: mitigation_split_paths_reference.py QOR E2E_DIR"""
import os
import sys

import numpy as np

from reference_check import check, check_variants, checked_run, close, csv_rows, empirical_quantile

SETS = ["summary", "simstat", "simvalue", "simdens", "simstate", "allmitigation"]
PATHS = ["vl", "sv", "apc", "ppc"]
BASE_X, BASE_FX = 1.0, 1.1


def book_a(x, fx):
    """Per counterparty (exposure, collateral, value) and the pair's ALLMITIGATION columns."""
    f1, m1, f2 = 1000 * (x - 0.75), 300 * fx, 100 * (x - 1)
    adj = np.maximum(f1 - 300 * fx, 0.0)
    cells = {"K1": (adj, np.maximum(f1, 0.0) - adj, f1), "K2": (np.maximum(f2, 0.0), 0 * f2, f2)}
    return cells, (f1, adj, m1, 300 * fx)


def book_b(x, fx):
    e1, b1 = 500 * x, 30 * x
    adj = np.maximum(e1 - 300, 0.0)
    cells = {"K1": (adj, np.maximum(e1, 0.0) - adj, e1), "K2": (np.maximum(b1, 0.0), 0 * b1, b1)}
    return cells, (e1, adj, 300 + 0 * x, np.minimum(300, e1))


def with_total(cells):
    """The counterparties' cells and the book's total ("+"), the sum of theirs."""
    cells = dict(cells)
    cells["+"] = tuple(sum(c[i] for c in cells.values()) for i in range(3))
    return cells


def number(text):
    text = (text or "").strip()
    return None if text in ("", ".") else float(text)


def same(got, want, tolerance=1e-9):
    return got is not None and close(got, float(want), tolerance)


def check_book(out, name, rules):
    states = csv_rows(os.path.join(out, f"whole_{name}_simstate.csv"))
    order = sorted(range(len(states)), key=lambda i: int(float(states[i]["SimulationReplication"])))
    x = np.array([float(states[i]["x"]) for i in order])
    fx = np.array([float(states[i]["fx"]) for i in order])
    check(len(x) == 200 and np.std(x) > 0 and np.std(fx) > 0, f"book {name}: 200 replications moving x and fx")
    base_cells, base_pair = rules(np.array(BASE_X), np.array(BASE_FX))
    cells, pair = rules(x, fx)
    base_cells, cells = with_total(base_cells), with_total(cells)
    for row in csv_rows(os.path.join(out, f"whole_{name}_summary.csv")):
        k = row["CounterpartyID"].strip()
        e, c, v = (float(a) for a in base_cells[k])
        got = tuple(number(row[col]) for col in ("Exposure", "Collateral", "MtM"))
        xar = empirical_quantile(np.sort(cells[k][0]), 0.95)
        check(all(same(g, w) for g, w in zip(got, (e, c, v))) and same(number(row["XaR"]), xar),
              f"book {name} {k}: SUMMARY Exposure, Collateral, MtM {got}, XaR {row['XaR']}; "
              f"rules {(e, c, v)}, {xar:.12g}")
    for row in csv_rows(os.path.join(out, f"whole_{name}_simstat.csv")):
        k = row["CounterpartyID"].strip()
        s = np.sort(cells[k][0])
        want = {"N": len(s), "Mean": s.mean(), "Min": s[0], "Median": empirical_quantile(s, 0.5), "Max": s[-1],
                "VaR": empirical_quantile(s, 0.95)}
        check(all(same(number(row[c]), w) for c, w in want.items()),
              f"book {name} {k}: SIMSTAT " + ", ".join(f"{c} {row[c]} ({float(w):.12g})" for c, w in want.items()))
    values = csv_rows(os.path.join(out, f"whole_{name}_simvalue.csv"))
    off = [r for r in values
           if not same(number(r["Exposure"]), cells[r["CounterpartyID"].strip()][0][int(float(r["SimulationReplication"])) - 1])]
    check(len(values) == 600 and not off, f"book {name}: SIMVALUE's {len(values)} exposures are numpy's "
                                          f"({len(off)} differ)")
    rows = csv_rows(os.path.join(out, f"whole_{name}_allmitigation.csv"))
    want = [tuple(float(c) for c in base_pair)] + list(zip(*(np.asarray(c) for c in pair)))
    columns = ("EXPOSURE", "ADJEXPOSURE", "MITIGANT_VAL", "MITIGANT_ADJVAL")
    off = [i for i, (r, w) in enumerate(zip(rows, want)) if not all(same(number(r[c]), v) for c, v in zip(columns, w))]
    check(len(rows) == 201 and not off, f"book {name}: ALLMITIGATION's {len(rows)} rows (the base case, then each "
                                        f"replication) are numpy's ({len(off)} differ{', first ' + str(off[0]) if off else ''})")


def checks(code, work):
    check(code == 0, f"qor ended with code {code}")
    out = os.path.join(work, "data", "scratch")
    for name, rules in (("a", book_a), ("b", book_b)):
        check_book(out, name, rules)
        check_variants(out, {p: [f"{name}_{s}" for s in SETS] for p in PATHS}, width=5)


if __name__ == "__main__":
    sys.exit(checked_run(sys.argv[1], sys.argv[2], "mitigation_split_paths.qor", checks))
