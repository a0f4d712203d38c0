#!/usr/bin/env python3
"""Runs tests/e2e/optimisation_debug_members.qor through qor in a fresh directory and checks the
linear programme's members a debug option of PROC ZOZU leaves in WORK (DEBUGS in the first step,
DEBUGD in the second):

- WORK.LPIN has the variables _ROW_, _CONTYPE_, _COL_ and _COEF_ in that order; WORK.LPPOUT
  _VAR_ and _VALUE_ (one row per column: X1 .. X5, VAR, the excess columns); WORK.LPDOUT
  _ROW_ and _VALUE_, the objective row first and the target row last;
- the programme of WORK.LPIN, read in its sparse layout and solved by scipy's linprog (HiGHS),
  has the optimum OPTSUM reports for the last target, which is the objective row's value in
  WORK.LPDOUT; the weights of WORK.LPPOUT meet the programme and give that objective.

Usage: optimisation_debug_members_reference.py QOR E2E_DIR"""
import os
import sys

import numpy as np
from scipy.optimize import linprog
from scipy.sparse import coo_matrix, vstack

from optimisation_common import number
from reference_check import check, checked_run, close, csv_rows, csv_table


def read_programme(path):
    """The programme of a sparse-layout CSV export: (sense, objective, rows, bounds, columns)."""
    rows, columns, types, rhs, coefficients = {}, {}, {}, {}, []
    objective, sense, lower, upper = None, None, {}, {}
    for r in csv_rows(path):
        row, kind, col, coef = r["_ROW_"].strip(), r["_CONTYPE_"].strip().upper(), r["_COL_"].strip(), number(r["_COEF_"])
        if kind in ("MAX", "MIN"):
            objective, sense = row, kind
        elif kind in ("LE", "GE", "EQ"):
            types[row] = kind
        elif kind in ("LOWERBD", "UPPERBD"):
            types[row] = kind
        if not col:
            continue
        if col.upper() == "_RHS_":
            rhs[row] = coef
            continue
        columns.setdefault(col, len(columns))
        if types.get(row) == "LOWERBD":
            lower[col] = coef
        elif types.get(row) == "UPPERBD":
            upper[col] = coef
        else:
            rows.setdefault(row, len(rows))
            coefficients.append((rows[row], columns[col], coef))
    return objective, sense, rows, types, rhs, coefficients, columns, lower, upper


def solve(path):
    objective, sense, rows, types, rhs, coefficients, columns, lower, upper = read_programme(path)
    width = len(columns)
    i, j, v = zip(*coefficients)
    A = coo_matrix((v, (i, j)), shape=(len(rows), width)).tocsr()
    names = sorted(rows, key=rows.get)
    c = np.asarray(A[rows[objective]].todense()).ravel() * (-1.0 if sense == "MAX" else 1.0)
    a_ub, b_ub, a_eq, b_eq = [], [], [], []
    for name in names:
        if name == objective:
            continue
        line, b = A[rows[name]], rhs.get(name, 0.0)
        if types[name] == "LE":
            a_ub.append(line), b_ub.append(b)
        elif types[name] == "GE":
            a_ub.append(-line), b_ub.append(-b)
        else:
            a_eq.append(line), b_eq.append(b)
    bounds = []
    for col in sorted(columns, key=columns.get):
        lo, hi = lower.get(col, 0.0), upper.get(col)
        bounds.append((None if lo <= -1e30 else lo, None if hi is None or hi >= 1e30 else hi))
    res = linprog(c, A_ub=vstack(a_ub) if a_ub else None, b_ub=b_ub or None, A_eq=vstack(a_eq) if a_eq else None,
                  b_eq=b_eq or None, bounds=bounds, method="highs")
    value = None if res.status else (-res.fun if sense == "MAX" else res.fun)
    return value, np.asarray(A[rows[objective]].todense()).ravel(), columns


def checks(code, work):
    check(code == 0, f"the program ran (exit code {code})")
    scratch = os.path.join(work, "data", "scratch")
    for step, option, objective_row, target_row in (("s", "DEBUGS", "ES", "RETCON"), ("d", "DEBUGD", "RETURN", "RISKCON")):
        lpin, lppout, lpdout = (os.path.join(scratch, f"{step}_{m}.csv") for m in ("lpin", "lppout", "lpdout"))
        present = all(os.path.exists(p) for p in (lpin, lppout, lpdout))
        check(present, f"{option}: WORK.LPIN, WORK.LPPOUT and WORK.LPDOUT stay after the run")
        if not present:
            continue
        check(csv_table(lpin)[0] == ["_ROW_", "_CONTYPE_", "_COL_", "_COEF_"],
              f"{option}: WORK.LPIN has _ROW_ _CONTYPE_ _COL_ _COEF_ in that order ({csv_table(lpin)[0]})")
        columns_out = csv_rows(lppout)
        check({"_VAR_", "_VALUE_"} <= set(columns_out[0]), f"{option}: WORK.LPPOUT has _VAR_ and _VALUE_")
        rows_out = csv_rows(lpdout)
        check(rows_out[0]["_ROW_"].strip() == objective_row and rows_out[-1]["_ROW_"].strip() == target_row,
              f"{option}: WORK.LPDOUT starts with the objective row {objective_row} and ends with the target row "
              f"{target_row} ({rows_out[0]['_ROW_'].strip()} .. {rows_out[-1]['_ROW_'].strip()})")
        optsum = csv_rows(os.path.join(scratch, f"{step}_optsum.csv"))
        reported = number(optsum[-1]["OptObjective"])
        value, objective, columns = solve(lpin)
        check(value is not None and reported is not None and close(value, reported, 1e-8),
              f"{option}: scipy's optimum of WORK.LPIN {value} is the one reported for the last target ({reported})")
        check(close(number(rows_out[0]["_VALUE_"]), value, 1e-8),
              f"{option}: WORK.LPDOUT's objective row {rows_out[0]['_VALUE_']} is that optimum")
        x = np.zeros(len(columns))
        for r in columns_out:
            x[columns[r["_VAR_"].strip()]] = number(r["_VALUE_"])
        weights = [number(r["_VALUE_"]) for r in columns_out if r["_VAR_"].strip().startswith("X")]
        check(len(weights) == 5 and abs(sum(weights) - 1) < 1e-9, f"{option}: WORK.LPPOUT's five weights sum to 1")
        check(value is not None and close(objective @ x, value, 1e-8),
              f"{option}: WORK.LPPOUT's columns give the optimum in the objective row ({objective @ x})")


if __name__ == "__main__":
    sys.exit(checked_run(sys.argv[1], sys.argv[2], "optimisation_debug_members.qor", checks))
