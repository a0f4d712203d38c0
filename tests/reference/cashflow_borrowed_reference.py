#!/usr/bin/env python3
"""Runs tests/e2e/cashflow_borrowed.qor through qor and checks, with numpy, every row that its
cash-flow analyses write from the scenarios and simulations they borrow.

The book (tests/e2e/data/cfb_flows.csv) is read here and valued from first principles: a position
in currency c is worth sum a / (1 + y_c)^t over its flows, t = (date - state date) / 365.25 and a
flow due on or before the state date counted as it is, converted into EUR at usdeur for USD. Its
bucket amounts place each flow, converted at the state's usdeur, on the yearly grid of 6 cut points
from 31DEC2025 (tests/reference/bond_flows.py's rule); its Macaulay duration is
sum(t PV) / value and its convexity sum(t^2 PV) / value over the future flows, the modified pair
those times 1 / (1 + y) and its square. A cell adds its positions' values, amounts and durations.

- SCEN (scenarios fxdn: usdeur x 0.9, rup: every yield + 0.01): per cell and output variable,
  Value is the cell's sum in the scenario, BaseCaseValue its sum in the base case, PL their
  difference, and BUCKDATE the bucket's cut point (bucket rows only).
- SIMSTAT (historical, covariance, series and model simulations): per cell and output variable, the
  statistics of the cell's sums over the run's simulated states (STATES: the factors and the date
  of each), N, Mean, Std (divisor n - 1), Min, Median, Max, VaR (the negated 5% quantile,
  interpolated), with BaseCaseValue and MtM the base-case sum (the cell's value for P/L),
  BUCKDATE the cut point and SimulationPart and SimulationPartLabel the element's whole name.
Both with the asset/liability classification (cells by Currency and ALtype) and without; and with
buckets that move with the state's date (RELATIVE: cut point k is the state date plus k years), their
BUCKDATE seen from the horizon's date. A run combined from two analysis parts and one combined from
two portfolio parts write the same SCEN and SIMSTAT rows as the whole run.

Usage: cashflow_borrowed_reference.py QOR E2E_DIR"""
import csv
import datetime
import os
import sys

import numpy as np

from bond_flows import bucket_amounts
from reference_check import check, checked_run, csv_rows

EPOCH = datetime.date(1960, 1, 1)
RUN_DATE = datetime.date(2025, 12, 31)
CUTS = [datetime.date(2025 + k, 12, 31) for k in range(6)]
BASE = {"usdeur": 0.9, "yeur": 0.03, "yusd": 0.045}
# Analyses of both projects, in order: (name, borrowed kind, bucket mode or duration kind).
ANALYSES = ["s_all", "s_simple", "s_cum", "s_mac", "s_mod", "h_all", "c_simple", "r_cum", "m_all", "h_mac",
            "c_mod", "m_mod"]
SCENARIOS = {"s_all": "fxdn", "s_simple": "rup", "s_cum": "fxdn", "s_mac": "fxdn", "s_mod": "rup"}
OUTPUTS = {"all": ["CFBucket", "CumBucket"], "simple": ["CFBucket"], "cum": ["CumBucket"],
           "mac": ["MacaulayDur", "MacaulayCnvx"], "mod": ["ModifiedDur", "ModifiedCnvx"]}


# The evaluation solves each state's yield back from the position's value, to about 1e-10: its
# durations and convexities are compared to 1e-7 of the cell's base value, amounts and values to 1e-9.
DURATIONS = ("MacaulayDur", "MacaulayCnvx", "ModifiedDur", "ModifiedCnvx")


def tolerance(measure):
    return 1e-7 if measure in DURATIONS else 1e-9


def day(number):
    return EPOCH + datetime.timedelta(days=int(round(float(number))))


def book(path):
    """InstID -> (currency, ALtype, [(date, amount)])."""
    positions = {}
    for row in csv_rows(path):
        p = positions.setdefault(row["InstID"], (row["Currency"], row["ALtype"], []))
        p[2].append((day(row["_CFDATE_"]), float(row["_CFAMNT_"])))
    return positions


def moved(date, years):
    """The date `years` years on, on the same day of the month."""
    return date.replace(year=date.year + years)


def cuts_of(date, relative):
    return [moved(date, k) for k in range(len(CUTS))] if relative else CUTS


def evaluate(position, factors, date, relative=False):
    """Value (EUR), simple and cumulative bucket amounts and the four duration measures of one
    position in a state of the factors on `date` (the cut points moved to it when `relative` and
    the state is not the base state)."""
    currency, _, flows = position
    y = factors["yusd"] if currency == "USD" else factors["yeur"]
    rate = factors["usdeur"] if currency == "USD" else 1.0
    t = np.array([(d - date).days / 365.25 for d, _ in flows])
    a = np.array([x for _, x in flows])
    future = t > 0
    pv = np.where(future, a * (1 + y) ** -np.where(future, t, 0.0), a)
    price = pv.sum()
    mac = (t[future] * pv[future]).sum() / price
    cnvx = (t[future] ** 2 * pv[future]).sum() / price
    simple = np.array(bucket_amounts([(d, x * rate) for d, x in flows], cuts_of(date, relative)))
    return {"P/L": price * rate, "CFBucket": simple, "CumBucket": np.cumsum(simple), "MacaulayDur": mac,
            "MacaulayCnvx": cnvx, "ModifiedDur": mac / (1 + y), "ModifiedCnvx": cnvx / (1 + y) ** 2}


def cells(positions, with_al):
    """Cell key -> the positions in it: (Currency, ALtype) with ALTYPE=, else (Currency, '')."""
    out = {}
    for name, (currency, al, _) in positions.items():
        for c in (currency, "+"):
            for a in ((al, "+") if with_al else ("",)):
                out.setdefault((c, a), []).append(name)
    return out


def element_names(measure):
    if measure in ("CFBucket", "CumBucket"):
        return [(f"{measure}_{k + 1}", measure, k) for k in range(len(CUTS))]
    return [(measure, measure, None)]


def cell_sum(evaluated, members, measure, k):
    total = sum(evaluated[m][measure] if k is None else evaluated[m][measure][k] for m in members)
    return float(total)


def quantile(sorted_x, p):
    """The interpolated quantile (definition 1): position n p between order statistics."""
    n = len(sorted_x)
    m = n * p
    i = int(np.floor(m + 1e-9))
    g = m - i
    if g <= 1e-9:
        return sorted_x[max(min(i, n) - 1, 0)]
    return (1 - g) * sorted_x[max(min(i, n) - 1, 0)] + g * sorted_x[max(min(i + 1, n) - 1, 0)]


def key_of(row, with_al):
    return (row["Currency"], row["ALtype"] if with_al else "")


def check_scen(rows, positions, with_al, tag, analyses=None):
    base = {n: evaluate(p, BASE, RUN_DATE) for n, p in positions.items()}
    shocked = {"fxdn": dict(BASE, usdeur=BASE["usdeur"] * 0.9),
               "rup": dict(BASE, yeur=BASE["yeur"] + 0.01, yusd=BASE["yusd"] + 0.01)}
    states = {s: {n: evaluate(p, f, RUN_DATE) for n, p in positions.items()} for s, f in shocked.items()}
    by_key = {}
    for row in rows:
        by_key[(int(float(row["AnalysisNumber"])), key_of(row, with_al), row["OutputVariable"])] = row
    count = bad = 0
    for number, analysis in enumerate(analyses or ANALYSES, 1):
        if analysis not in SCENARIOS:
            continue
        state = states[SCENARIOS[analysis]]
        measures = ["P/L"] + OUTPUTS[analysis.split("_")[1]]
        for key, members in cells(positions, with_al).items():
            for measure in measures:
                for name, m, k in element_names(measure):
                    row = by_key.get((number, key, name))
                    want_value = cell_sum(state, members, m, k)
                    want_base = cell_sum(base, members, m, k)
                    count += 1
                    ok = row is not None
                    if ok:
                        got = {f: float(row[f]) if row[f] not in ("", ".") else None for f in
                               ("Value", "BaseCaseValue", "PL", "BUCKDATE")}
                        want_date = None if k is None else (CUTS[k] - EPOCH).days
                        tol = tolerance(m) * max(1.0, abs(want_base))
                        ok = (got["Value"] is not None and abs(got["Value"] - want_value) <= tol and
                              got["BaseCaseValue"] is not None and abs(got["BaseCaseValue"] - want_base) <= tol and
                              got["PL"] is not None and abs(got["PL"] - (want_value - want_base)) <= tol and
                              got["BUCKDATE"] == want_date)
                    if not ok:
                        bad += 1
                        if bad <= 5:
                            print(f"  {tag} {analysis} {key} {name}: want value {want_value:.9f} base {want_base:.9f}"
                                  f", run {None if row is None else {f: row[f] for f in ('Value', 'BaseCaseValue', 'PL', 'BUCKDATE')}}")
    check(bad == 0 and count > 0, f"SCEN {tag}: {count - bad} of {count} rows equal the scenario's sums (value, base, "
                                  f"P/L, BUCKDATE)")
    check(len(rows) == count + sum(len(cells(positions, with_al)) for a in analyses or ANALYSES if a in SCENARIOS),
          f"SCEN {tag}: {len(rows)} rows, one per cell and output variable (with _Cashflow_)")


def check_simstat(rows, states, positions, with_al, tag, analyses=None, relative=False):
    base = {n: evaluate(p, BASE, RUN_DATE) for n, p in positions.items()}
    by_analysis = {}
    for s in states:
        by_analysis.setdefault(int(float(s["AnalysisNumber"])), []).append(s)
    by_key = {}
    for row in rows:
        by_key[(int(float(row["AnalysisNumber"])), key_of(row, with_al), row["SimulationPart"])] = row
    count = bad = 0
    for number, analysis in enumerate(analyses or ANALYSES, 1):
        if analysis in SCENARIOS:
            continue
        drawn = sorted(by_analysis.get(number, []), key=lambda s: int(float(s["SimulationReplication"])))
        check(len(drawn) > 0, f"STATES {tag}: analysis {analysis} has {len(drawn)} states")
        valued = [{n: evaluate(p, {f: float(s[f]) for f in BASE}, day(s["_date_"]), relative)
                   for n, p in positions.items()} for s in drawn]
        horizon_date = day(drawn[0]["_date_"]) if drawn else RUN_DATE
        measures = ["P/L"] + OUTPUTS[analysis.split("_")[1]]
        for key, members in cells(positions, with_al).items():
            for measure in measures:
                for name, m, k in element_names(measure):
                    want_base = cell_sum(base, members, m, k)
                    x = np.array([cell_sum(v, members, m, k) for v in valued])
                    if m == "P/L":
                        x = x - want_base
                    xs = np.sort(x)
                    want = {"N": len(x), "Mean": x.mean(), "Std": x.std(ddof=1), "Min": xs[0], "Max": xs[-1],
                            "Median": quantile(xs, 0.5), "BaseCaseValue": want_base, "MtM": want_base}
                    # Value at risk: the loss at the 5% quantile (negated) of P/L and amounts; the
                    # quantile itself, with its sign, of durations and convexities.
                    if len(x) >= 20:
                        want["VaR"] = quantile(xs, 0.05) if m in DURATIONS else -quantile(xs, 0.05)
                    row = by_key.get((number, key, name))
                    count += 1
                    ok = row is not None
                    if ok:
                        for f, w in want.items():
                            got = row[f]
                            scale = max(1.0, abs(want_base), float(np.abs(x).max()))
                            if got in ("", ".") or abs(float(got) - w) > tolerance(m) * scale:
                                ok = False
                        want_date = "" if k is None else str((cuts_of(horizon_date, relative)[k] - EPOCH).days)
                        ok = ok and (row["BUCKDATE"] or "") in (want_date, want_date + ".0")
                        ok = ok and row["SimulationPart"] == name and row["SimulationPartLabel"] == name
                    if not ok:
                        bad += 1
                        if bad <= 5:
                            print(f"  {tag} {analysis} {key} {name}: want {want}, run "
                                  f"{None if row is None else {f: row[f] for f in list(want) + ['BUCKDATE']}}")
    check(bad == 0 and count > 0, f"SIMSTAT {tag}: {count - bad} of {count} rows equal the statistics of the "
                                  f"cell's sums over the simulated states")


def check_combined(scratch, kind, part):
    """The combined run's rows against the whole run's, by cell, analysis and output variable."""
    def keyed(path):
        rows = csv_rows(path)
        name = "OutputVariable" if kind == "scen" else "SimulationPart"
        return {(r["Currency"], r["ALtype"], r["AnalysisNumber"], r[name]): r for r in rows}
    whole = keyed(os.path.join(scratch, f"{kind}_whole.csv"))
    combined = keyed(os.path.join(scratch, f"{kind}_{part}.csv"))
    fields = ("Value", "BaseCaseValue", "PL", "BUCKDATE", "N", "Mean", "Std", "Min", "Median", "Max", "VaR", "MtM")
    off = [k for k, r in whole.items() if k not in combined or any(
        f in r and not same_number(r[f], combined[k].get(f)) for f in fields)]
    check(len(whole) > 0 and set(whole) == set(combined) and not off,
          f"{kind.upper()} of the run combined from {part}: its {len(combined)} rows are the whole run's "
          f"{len(whole)}{' (first off: ' + str(off[0]) + ')' if off else ''}")


def same_number(a, b):
    if a == b:
        return True
    try:
        return abs(float(a) - float(b)) <= 1e-9 * max(1.0, abs(float(a)))
    except (TypeError, ValueError):
        return False


def main(qor, e2e):
    positions = book(os.path.join(e2e, "data", "cfb_flows.csv"))

    def checks(code, work):
        check(code == 1, f"qor ended with code {code} (the cash-flow analysis naming two analyses is refused)")
        with open(os.path.join(work, "log"), encoding="utf-8", errors="replace") as f:
            log = f.read()
        check("names more than one analysis in ANALYSIS= (fxdn and rup)" in log,
              "the second borrowed analysis is refused with a message naming both")
        scratch = os.path.join(work, "data", "scratch")
        for suffix, with_al in (("a", True), ("b", False)):
            tag = "with ALTYPE" if with_al else "without ALTYPE"
            check_scen(csv_rows(os.path.join(scratch, f"scen_{suffix}.csv")), positions, with_al, tag)
            check_simstat(csv_rows(os.path.join(scratch, f"simstat_{suffix}.csv")),
                          csv_rows(os.path.join(scratch, f"states_{suffix}.csv")), positions, with_al, tag)
        moving = ["s_all", "h_all"]
        check_scen(csv_rows(os.path.join(scratch, "scen_c.csv")), positions, True, "RELATIVE", moving)
        check_simstat(csv_rows(os.path.join(scratch, "simstat_c.csv")), csv_rows(os.path.join(scratch, "states_c.csv")),
                      positions, True, "RELATIVE", moving, relative=True)
        for kind in ("scen", "simstat"):
            for part in ("apc", "ppc"):
                check_combined(scratch, kind, part)

    return checked_run(qor, e2e, "cashflow_borrowed.qor", checks)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
