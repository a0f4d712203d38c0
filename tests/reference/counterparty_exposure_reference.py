#!/usr/bin/env python3
"""Runs tests/e2e/counterparty_exposure.qor through qor in a fresh directory and checks, with numpy,
every exposure the four runs (mitigation on and off, netting on and off) wrote, against the rules
of docs/counterparty.md, "Exposure", applied to the book of the program and to the run's own
simulated states (SIMSTATE: x1 in every replication and horizon):

- a deal's value V = notional (x1 - strike); its exposure A = max(V, 0), and for B1 with
  mitigation the credit support annex's: collateral c = min(q, 500 x 0.9) with
  q = max(A - 150, 0), and q = 0 when below 50; A = max(V, 0) - c;
- a netting set's exposure with netting on: max(sum of A + min(V, 0), 0); otherwise each deal
  counts alone with A; a counterparty's exposure sums its sets' and lone deals' (each >= 0), the
  total sums the counterparties';
- a mitigant (the cash M1, Collateral=1) brings no exposure of its own: with mitigation its value
  lies in B1's collateral, and without it the run passes it over, so that no cell holds it;
- SUMMARY of every cell: NInst, MtM (sum of V), Exposure, ExpNoNet (sum of A), Collateral (sum of
  max(V, 0) - A), and on
  the analysis's own rows of each horizon XaR (the 0.95 quantile of the simulated exposure, by the
  interpolated empirical definition), XaRPct (against Exposure), the ascending bounds (order
  statistics l and u that enclose it) and their percentages;
- SIMSTAT of every cell and horizon: N, Mean, Min, Median, Max and VaR (the XaR) of the simulated
  exposure, to 1e-9;
- SIMDENS: every grid point of an exposure density at or above 0;
- netting on against off: the same where no netting set holds deals of both signs (A3, C's two
  sets; B's only once its collateral no longer covers it), different for NA1 and NB1.

Usage: counterparty_exposure_reference.py QOR E2E_DIR"""
import os
import sys

import numpy as np

from reference_check import check, checked_run, close, csv_rows, empirical_quantile

# id, counterparty, netting set, notional, strike
BOOK = [("A1", "A", "NA1", 1000, 0.9), ("A2", "A", "NA1", -500, 0.7), ("A3", "A", "", 600, 0.95),
        ("B1", "B", "NB1", 2000, 0.7), ("B2", "B", "NB1", -1000, 0.9),
        ("C1", "C", "NC1", 400, 0.8), ("C2", "C", "NC2", -400, 0.9)]
BASE_X1 = 1.0
HAIRCUT, THRESHOLD, MTA, CASH = 0.1, 150.0, 50.0, 500.0
ALPHA = 0.05
RUNS = {"nm": (True, True), "gm": (False, True), "nu": (True, False), "gu": (False, False)}  # netting, mitigation


def deal_exposures(x, mitigation):
    """Per deal: value V, exposure after collateral A and collateral applied, over the states x."""
    out = {}
    for name, _, _, notional, strike in BOOK:
        v = notional * (x - strike)
        gross = np.maximum(v, 0.0)
        collateral = np.zeros_like(v)
        if mitigation and name == "B1":
            q = np.maximum(gross - THRESHOLD, 0.0)
            q = np.where(q < MTA, 0.0, q)
            collateral = np.minimum(q, CASH * (1 - HAIRCUT))
        out[name] = (v, gross - collateral, collateral)
    return out


def cell_exposures(x, netting, mitigation):
    """Cell key (counterparty, netting set; "+" for a total) -> (exposure, before netting,
    collateral, value, positions), each but the count an array over the states x. The deals are
    the book's: the mitigant is no position of any cell, with mitigation or without."""
    deals = deal_exposures(x, mitigation)
    finest = {}
    for name, cpty, nset, _, _ in BOOK:
        v, a, c = deals[name]
        key = (cpty, nset)
        e, b, col, mtm, n = finest.get(key, (0.0, 0.0, 0.0, 0.0, 0))
        signed = a + np.minimum(v, 0.0) if netting and nset else a
        finest[key] = (e + signed, b + a, col + c, mtm + v, n + 1)
    # The cross-classification crosses the counterparty and the netting set: the run writes every
    # counterparty, every netting set (over the counterparties) and the total, each the sum of
    # the cells of the finest crossing (counterparty and netting set) it holds, their exposures
    # floored at 0.
    cells = {}
    for (cpty, nset), (e, b, c, v, n) in finest.items():
        e = np.maximum(e, 0.0)
        for key in ((cpty, "+"), ("+", nset), ("+", "+")):
            pe, pb, pc, pv, pn = cells.get(key, (0.0, 0.0, 0.0, 0.0, 0))
            cells[key] = (pe + e, pb + b, pc + c, pv + v, pn + n)
    return cells


def key_of(row):
    def clean(text):
        text = (text or "").strip()
        return "+" if text.startswith("+") else text
    return clean(row.get("CounterpartyID")), clean(row.get("NettingSetID"))


def number(text):
    text = (text or "").strip()
    return None if text in ("", ".") else float(text)


def percent(a, b):
    return None if a is None or b is None or b == 0 else 100 * a / abs(b)


def same(got, want, tolerance=1e-9):
    if want is None:
        return got is None
    return got is not None and close(got, want, tolerance)


def states_of(work):
    """x1 per horizon: horizon -> array over replications 1..R (unconditional case)."""
    by_horizon = {}
    for row in csv_rows(os.path.join(work, "data", "scratch", "states.csv")):
        h = int(float(row["SimulationTime"]))
        r = int(float(row["SimulationReplication"]))
        by_horizon.setdefault(h, {})[r] = float(row["x1"])
    return {h: np.array([reps[r] for r in sorted(reps)]) for h, reps in sorted(by_horizon.items())}


def checks(code, work):
    check(code == 0, f"the program ran (exit code {code})")
    states = states_of(work)
    check(sorted(states) == [1, 2, 3] and all(len(x) == 40 for x in states.values()),
          "40 replications at each of the horizons 1, 2 and 3")
    scratch = os.path.join(work, "data", "scratch")
    base, got, means, simulated_of = {}, {}, {}, {}
    for run, (netting, mitigation) in RUNS.items():
        got[run], means[run] = {}, {}
        want_base = {k: tuple(float(a) for a in v) for k, v in cell_exposures(np.array(BASE_X1), netting, mitigation).items()}
        base[run] = want_base
        summary = csv_rows(os.path.join(scratch, f"{run}_summary.csv"))
        # Per cell one row, with the XaR of the last horizon (the others are SIMSTAT's).
        by_cell = {}
        for row in summary:
            by_cell.setdefault(key_of(row), []).append(row)
        totals = [rows[0] for rows in by_cell.values()]
        check(all(len(rows) == 1 for rows in by_cell.values()), f"{run}: each cell has one row")
        check(sorted(key_of(r) for r in totals) == sorted(want_base), f"{run}: a summary row for each cell")
        for row in totals:
            if key_of(row) not in want_base:
                check(False, f"{run} {key_of(row)}: a cell the rules do not have (NInst {row['NInst']}, MtM {row['MtM']})")
                continue
            e, b, c, v, n = want_base[key_of(row)]
            columns = tuple(number(row[k]) for k in ("Exposure", "ExpNoNet", "Collateral", "MtM", "NInst"))
            got[run][key_of(row)] = columns
            check(all(same(g, w) for g, w in zip(columns, (e, b, c, v, n))),
                  f"{run} {key_of(row)}: Exposure, ExpNoNet, Collateral, MtM, NInst {columns}, rules {(e, b, c, v, n)}")
        simulated = {h: cell_exposures(x, netting, mitigation) for h, x in states.items()}
        simulated_of[run] = simulated
        for key, rows in by_cell.items():
            for h, row in ((max(states), rows[0]),):
                s = np.sort(simulated[h][key][0])
                xar = empirical_quantile(s, 1 - ALPHA)
                exposure = want_base[key][0]
                xar_got = number(row["XaR"])
                check(same(xar_got, xar) and same(number(row["XaRPct"]), percent(xar, exposure)),
                      f"{run} {key} horizon {h}: XaR {xar_got} ({row['XaRPct']}%), rules {xar} ({percent(xar, exposure)}%)")
                lo, hi = number(row["XaR_L"]), number(row["XaR_U"])
                check(lo is not None and hi is not None and lo <= xar * (1 + 1e-12) and xar <= hi * (1 + 1e-12)
                      and any(close(lo, v, 1e-9) for v in s) and any(close(hi, v, 1e-9) for v in s)
                      and same(number(row["XaRPct_L"]), percent(lo, exposure))
                      and same(number(row["XaRPct_U"]), percent(hi, exposure)),
                      f"{run} {key} horizon {h}: XaR bounds {lo} .. {hi} are simulated values around it")
        stats = csv_rows(os.path.join(scratch, f"{run}_simstat.csv"))
        seen = 0
        for row in stats:
            key = key_of(row)
            h = int(float(row["SimulationTime"]))
            s = np.sort(simulated[h][key][0])
            want = {"N": len(s), "Mean": s.mean(), "Min": s[0], "Median": empirical_quantile(s, 0.5), "Max": s[-1],
                    "VaR": empirical_quantile(s, 1 - ALPHA)}
            ok = all(same(number(row[k]), float(v)) for k, v in want.items())
            means[run][(key, h)] = number(row["Mean"])
            check(ok, f"{run} {key} horizon {h}: SIMSTAT " +
                  ", ".join(f"{k} {row[k]} ({float(v):.12g})" for k, v in want.items()))
            seen += 1
        check(seen == 3 * len(want_base), f"{run}: SIMSTAT has every cell at every horizon ({seen})")
        dens = csv_rows(os.path.join(scratch, f"{run}_simdens.csv"))
        xs = [number(r["Profit"]) for r in dens]
        present = [x for x in xs if x is not None]
        check(len(present) > 0 and min(present) >= 0.0,
              f"{run}: the exposure densities' grid points are all >= 0 (lowest {min(present) if present else None})")
    # Netting changes the run's exposures where, and only where, the rules make it: in the base
    # case the cells of NA1 and NB1 and those that hold them; in the states wherever a set's
    # deals of both signs meet. Exposures before netting and collateral never change.
    for on, off in (("nm", "gm"), ("nu", "gu")):
        for key in base[on]:
            differs = not close(got[on][key][0], got[off][key][0], 1e-12)
            expected = key in {("A", "+"), ("B", "+"), ("+", "NA1"), ("+", "NB1"), ("+", "+")}
            check(differs == expected and all(close(a, b, 1e-12) for a, b in zip(got[on][key][1:], got[off][key][1:])),
                  f"{on} against {off} {key}: Exposure {got[on][key][0]} and {got[off][key][0]} "
                  f"{'differ' if differs else 'agree'}; ExpNoNet and Collateral agree")
        for (key, h), mean in means[on].items():
            differs = not close(mean, means[off][(key, h)], 1e-12)
            rules = not close(float(simulated_of[on][h][key][0].mean()), float(simulated_of[off][h][key][0].mean()), 1e-12)
            check(differs == rules, f"{on} against {off} {key} horizon {h}: simulated mean "
                  f"{'differs' if differs else 'agrees'} as the rules say")


if __name__ == "__main__":
    sys.exit(checked_run(sys.argv[1], sys.argv[2], "counterparty_exposure.qor", checks))
