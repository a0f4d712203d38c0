#!/usr/bin/env python3
"""Checks the dates and values that tests/e2e/simulation_horizon_dates.expected and
tests/e2e/cashflow_evaluation_dates.expected print against dates and values worked out here.

simulation_horizon_dates: positions worth qty (100 x1 + (_date_ - 15MAR2021)), held 1 and 2.
- c0 (horizons 1 and 3 weekdays from Monday 15 March 2021) is dated 16 and 18 March, c1
  (EVALDATE 25 March) 25 March at both horizons, in SIMSTAT, SIMVALUE and SIMSTATE alike; the two
  draw the same states, so c1's P/L is c0's plus 3 (25 - 16) at horizon 1 and 3 (25 - 18) at
  horizon 2, draw by draw, and its SIMSTAT mean moves by as much with the same Std.
- The model simulations (run date 15 March 2024, monthly): START 1 January gives 1 February and
  1 June 2024 for horizons 1 and 5, no START 1 April and 1 August (the run date's month is the
  start), EVALDATE 20 March both horizons; each replication's P/L is x - 10 + (date - 15MAR2024),
  x the state's value of SIMSTATE.
cashflow_evaluation_dates: two EUR positions at a flat yield (t = (date - state date) / 365.25, a
flow on or before the state date counted as it is), yield 0.03, up 0.04, EVALDATE 15 March 2027;
the buckets' cut points are the state date plus k years, a flow between two of them shared linearly
(tests/reference/bond_flows.py's rule): a borrowed simulation's from its EVALDATE, else from its
horizon date (one day after the run date for the one-day historical simulation); partial durations
with h = max(|0.03 x 1e-4|, 1e-6).

Usage: simulation_horizon_dates_reference.py HORIZON_EXPECTED CASHFLOW_EXPECTED"""
import datetime
import sys

from bond_flows import bucket_amounts
from reference_check import check, close, number, printed_tables, report

MONTHS = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"]


def date(text):
    return datetime.date(int(text[5:]), MONTHS.index(text[2:5]) + 1, int(text[:2]))


def horizon_dates(tables):
    d = datetime.date
    want = {("1", "1"): d(2021, 3, 16), ("1", "2"): d(2021, 3, 18), ("2", "1"): d(2021, 3, 25),
            ("2", "2"): d(2021, 3, 25)}
    check(tables["R2.SIMSTAT"] == tables["R.SIMSTAT"], "R2.SIMSTAT (the analyses read back from the catalog) is R.SIMSTAT")
    for name in ("R.SIMSTAT", "R.SIMVALUE"):
        for row in tables[name]:
            key = (row["AnalysisNumber"], row["SimulationTime"])
            check(date(row["_date_"]) == want[key], f"{name} analysis {key[0]} horizon {key[1]} dated {row['_date_']}")
    for row in tables["R.SIMSTATE"]:
        key = ("1" if row["AnalysisName"] == "c0" else "2", row["SimulationTime"])
        check(date(row["_date_"]) == want[key], f"R.SIMSTATE {row['AnalysisName']} horizon {key[1]} dated {row['_date_']}")
    shift = {"1": 3 * (25 - 16), "2": 3 * (25 - 18)}
    values = {(r["AnalysisNumber"], r["SimulationTime"], r["SimulationReplication"]): number(r["PL"])
              for r in tables["R.SIMVALUE"]}
    for (a, h, j), pl in values.items():
        if a == "2":
            base = values[("1", h, j)]
            check(close(pl, base + shift[h], 1e-12), f"c1 draw {j} horizon {h}: P/L {pl} = c0's {base} + {shift[h]}")
    stats = {(r["AnalysisNumber"], r["SimulationTime"]): r for r in tables["R.SIMSTAT"]}
    for h in ("1", "2"):
        c0, c1 = stats[("1", h)], stats[("2", h)]
        check(close(number(c1["Mean"]), number(c0["Mean"]) + shift[h], 1e-12) and
              close(number(c1["Std"]), number(c0["Std"]), 1e-12), f"c1 horizon {h}: mean moved by {shift[h]}, same Std")

    model = {("1", "1"): d(2024, 2, 1), ("1", "2"): d(2024, 6, 1), ("2", "1"): d(2024, 4, 1),
             ("2", "2"): d(2024, 8, 1), ("3", "1"): d(2024, 3, 20), ("3", "2"): d(2024, 3, 20),
             ("4", "1"): d(2024, 4, 1)}
    for name in ("RM.SIMSTAT", "RM.SIMVALUE"):
        for row in tables[name]:
            key = (row["AnalysisNumber"], row["SimulationTime"])
            check(date(row["_date_"]) == model[key], f"{name} model analysis {key[0]} horizon {key[1]} dated {row['_date_']}")
    states = {}
    for row in tables["RM.SIMSTATE"]:
        key = (row["AnalysisNumber"], row["SimulationTime"], row["SimulationReplication"])
        check(date(row["_date_"]) == model[key[:2]], f"RM.SIMSTATE {row['AnalysisName']} horizon {key[1]} dated {row['_date_']}")
        states[key] = number(row["x"])
    for row in tables["RM.SIMVALUE"]:
        key = (row["AnalysisNumber"], row["SimulationTime"], row["SimulationReplication"])
        want_pl = states[key] - 10 + (model[key[:2]] - d(2024, 3, 15)).days
        check(close(number(row["PL"]), want_pl, 1e-12), f"model analysis {key[0]} horizon {key[1]} draw {key[2]}: "
              f"P/L {row['PL']} = x - 10 + days to the priced date ({want_pl:.15g})")


B1 = [(datetime.date(2026, 12, 31), 50.0), (datetime.date(2027, 12, 31), 50.0), (datetime.date(2028, 12, 31), 1050.0)]
B2 = [(datetime.date(2027, 6, 30), -400.0), (datetime.date(2029, 6, 30), -400.0)]
RUN = datetime.date(2025, 12, 31)
EVAL = datetime.date(2027, 3, 15)


def value(flows, y, on):
    total = 0.0
    for paid, amount in flows:
        t = (paid - on).days / 365.25
        total += amount / (1 + y) ** t if t > 0 else amount
    return total


def moved(on, k):
    return on.replace(year=on.year + k)


def cashflow_dates(tables):
    flows = B1 + B2
    cuts = [moved(EVAL, k) for k in range(6)]
    amounts = bucket_amounts(flows, cuts)
    base_amounts = bucket_amounts(flows, [moved(RUN, k) for k in range(6)])
    base = value(flows, 0.03, RUN)
    for row in tables["R.SCEN"]:
        a, output = row["AnalysisNumber"], row["OutputVariable"]
        if output == "P/L":
            want = value(flows, 0.04, EVAL)
            check(close(number(row["Value"]), want, 1e-10) and close(number(row["BaseCaseValue"]), base, 1e-10),
                  f"SCEN analysis {a}: book value {row['Value']} at 15MAR2027 with y 0.04 ({want:.15g})")
        elif output.startswith("CFBucket_"):
            k = int(output.split("_")[1]) - 1
            check(date(row["BUCKDATE"]) == cuts[k] and close(number(row["Value"]), amounts[k], 1e-10) and
                  close(number(row["BaseCaseValue"]), base_amounts[k], 1e-10),
                  f"SCEN analysis {a} bucket {k + 1}: BUCKDATE {row['BUCKDATE']}, amount {row['Value']} "
                  f"({amounts[k]:.15g}), base {row['BaseCaseValue']} ({base_amounts[k]:.15g})")
    # csim (analysis 3) at its EVALDATE; chs (analysis 4) at its horizon, one day after the run date.
    horizon = {"3": EVAL, "4": RUN + datetime.timedelta(days=1)}
    for row in tables["R.SIMSTAT"]:
        on = horizon[row["AnalysisNumber"]]
        check(date(row["_date_"]) == on, f"SIMSTAT analysis {row['AnalysisNumber']} {row['SimulationPart']} dated {row['_date_']}")
        if row["SimulationPart"].startswith("CFBucket_"):
            k = int(row["SimulationPart"].split("_")[1]) - 1
            at = [moved(on, j) for j in range(6)]
            want = bucket_amounts(flows, at)[k]
            check(date(row["BUCKDATE"]) == at[k] and close(number(row["Mean"]), want, 1e-10) and
                  close(number(row["Min"]), want, 1e-10) and close(number(row["Max"]), want, 1e-10),
                  f"SIMSTAT analysis {row['AnalysisNumber']} bucket {k + 1}: BUCKDATE {row['BUCKDATE']}, "
                  f"amount {row['Mean']} ({want:.15g})")
    for row in tables["R.SIMSTATE"]:
        check(date(row["_date_"]) == horizon[row["AnalysisNumber"]],
              f"SIMSTATE analysis {row['AnalysisNumber']} replication {row['SimulationReplication']} dated {row['_date_']}")
    h = max(abs(0.03 * 1e-4), 1e-6)
    for row in tables["R.PARTIALDUR"]:
        on = EVAL if row["AnalysisName"] == "cpd" else RUN
        v0, up, down = value(flows, 0.03, on), value(flows, 0.03 + h, on), value(flows, 0.03 - h, on)
        duration = (down - up) / (2 * h) / abs(v0)
        convexity = ((up - v0) + (down - v0)) / h ** 2 / abs(v0)
        check(date(row["EvalDate"]) == on and close(number(row["Value"]), v0, 1e-10) and
              close(number(row["DURATION"]), duration, 1e-7) and close(number(row["CONVEXITY"]), convexity, 1e-3),
              f"PARTIALDUR {row['AnalysisName']} at {on}: value {row['Value']} ({v0:.15g}), duration "
              f"{row['DURATION']} ({duration:.15g}), convexity {row['CONVEXITY']} ({convexity:.15g})")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    horizon_dates(printed_tables(sys.argv[1]))
    cashflow_dates(printed_tables(sys.argv[2]))
    return report()


if __name__ == "__main__":
    sys.exit(main())
