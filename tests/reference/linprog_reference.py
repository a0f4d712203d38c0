#!/usr/bin/env python3
"""Reference values of tests/e2e/linprog.qor, checked against the numbers its expected file holds.
Each programme of the CSV files in tests/e2e/data is read here from its sparse layout and solved by
scipy's linprog (HiGHS); the production plan is also checked against its published optimum (36 at
2 doors and 6 windows, shadow prices 0, 1.5 and 1) and the expected shortfall against its closed
form, the mean of the two largest of the 20 losses -1 .. -20. The infeasible and unbounded
programmes that the program builds are solved here too, and the statuses it printed compared.
Run it with the expected file as its argument."""
import csv
import math
import os
import sys

from scipy.optimize import linprog

from reference_check import compare, number, printed_tables

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "data")
INF = float("inf")


def read_layout(path):
    """The programme of a sparse layout file: objective row, sense, column names, costs, rows
    (name, type, rhs, {column: coefficient}) and bounds. Repeated entries are added."""
    types, coef, rhs, costs, bounds, columns = {}, {}, {}, {}, {}, []
    objective = None
    with open(path, newline="") as f:
        for r in csv.DictReader(f):
            row, kind, col = r["_ROW_"].strip(), r["_CONTYPE_"].strip().upper(), r["_COL_"].strip()
            if kind:
                types[row] = kind
                if kind in ("MAX", "MIN"):
                    objective = row
            if not col:
                continue
            value = float(r["_COEF_"])
            if col == "_RHS_":
                rhs[row] = value
                continue
            if col not in columns:
                columns.append(col)
            coef.setdefault(row, {})
            coef[row][col] = coef[row].get(col, 0.0) + value
    rows = [(name, types[name], rhs.get(name, 0.0), coef.get(name, {}))
            for name in dict.fromkeys(list(types)) if types[name] in ("LE", "EQ", "GE")]
    for name, kind in types.items():
        for col, value in coef.get(name, {}).items():
            low, high = bounds.get(col, (0.0, INF))
            if kind == "LOWERBD":
                low = -INF if value <= -1e30 else value
            elif kind == "UPPERBD":
                high = INF if value >= 1e30 else value
            bounds[col] = (low, high)
    return objective, types[objective], columns, coef[objective], rows, bounds


def solve(objective, sense, columns, costs, rows, bounds):
    """scipy's solution in the programme's own sense: objective, values, activities and duals
    (change of the objective per unit of the row's right-hand side)."""
    s = -1.0 if sense == "MAX" else 1.0
    c = [s * costs.get(j, 0.0) for j in columns]
    a_ub, b_ub, a_eq, b_eq, where = [], [], [], [], []
    for name, kind, b, coefs in rows:
        line = [coefs.get(j, 0.0) for j in columns]
        if kind == "EQ":
            where.append(("eq", len(a_eq)))
            a_eq.append(line)
            b_eq.append(b)
        else:
            flip = -1.0 if kind == "GE" else 1.0
            where.append(("ub", len(a_ub), flip))
            a_ub.append([flip * v for v in line])
            b_ub.append(flip * b)
    res = linprog(c, A_ub=a_ub or None, b_ub=b_ub or None, A_eq=a_eq or None, b_eq=b_eq or None,
                  bounds=[bounds.get(j, (0.0, INF)) for j in columns], method="highs")
    if res.status != 0:
        return res.status, None
    duals = []
    for w in where:
        if w[0] == "eq":
            duals.append(s * res.eqlin.marginals[w[1]])
        else:
            duals.append(s * w[2] * res.ineqlin.marginals[w[1]])
    activities = [sum(coefs.get(j, 0.0) * x for j, x in zip(columns, res.x)) for _, _, _, coefs in rows]
    return 0, (s * res.fun, dict(zip(columns, res.x)), activities, duals)


want, got = {}, {}
tables = printed_tables(sys.argv[1]) if len(sys.argv) > 1 else {}
log = open(sys.argv[1]).read() if len(sys.argv) > 1 else ""


def printed(table):
    return tables.get(table, [])


def check_programme(tag, path, cols_table, rows_table, unique):
    """The objective, and the values, activities and duals that the programme fixes: all of them
    when its optimum is unique and not degenerate, else `unique` names the columns and rows that
    are fixed (the shortfall's threshold and excess columns are not)."""
    programme = read_layout(os.path.join(DATA, path))
    status, (objective, values, activities, duals) = solve(*programme)
    rows = programme[4]
    want[tag + " objective"] = (objective, 1e-9)
    out_rows = printed(rows_table)
    if out_rows:
        got[tag + " objective"] = number(out_rows[0]["_VALUE_"])
    for i, (name, _, _, _) in enumerate(rows):
        if unique is not True and name not in unique:
            continue
        want[tag + " " + name] = (activities[i], 1e-9)
        if unique is True:
            want[tag + " dual " + name] = (duals[i], 1e-9)
        for r in out_rows[1:]:
            if r["_ROW_"] == name:
                got[tag + " " + name] = number(r["_VALUE_"])
                got[tag + " dual " + name] = number(r["_DUAL_"])
    for col, x in values.items():
        if unique is True or col in unique:
            want[tag + " " + col] = (x, 1e-9)
            for r in printed(cols_table):
                if r["_VAR_"] == col:
                    got[tag + " " + col] = number(r["_VALUE_"])
    return objective


plan = check_programme("plan", "linprog_wyndor.csv", "WORK.COLS", "WORK.ROWS", True)
check_programme("diet", "linprog_diet.csv", "WORK.DCOLS", "WORK.DROWS", True)
shortfall = check_programme("es", "linprog_shortfall.csv", "WORK.ESX", "WORK.ESROWS", ("X1", "BUDGET", "RETCON"))
failed = compare(want, got)

# Published and closed-form values, independent of any solver.
published = {"plan objective": 36.0, "plan DOORS": 2.0, "plan WINDOWS": 6.0, "plan dual PLANT1": 0.0,
             "plan dual PLANT2": 1.5, "plan dual PLANT3": 1.0,
             "es objective": -(1 + 2) / 2.0, "es X1": 1.0, "es RETCON": 10.5}
failed = compare({k: (v, 1e-9) for k, v in published.items()}, got) or failed
failed = failed or not math.isclose(plan, 36.0) or not math.isclose(shortfall, -1.5)

# The programmes with no solution: scipy's status 2 (infeasible) and 3 (unbounded).
infeasible = linprog([-1, 0], A_ub=[[1, 1], [-1, -1]], b_ub=[1, -2], method="highs").status
unbounded = linprog([-1, -1], A_ub=[[1, -1]], b_ub=[1], method="highs").status
for what, status, code in (("infeasible", infeasible, 2), ("unbounded", unbounded, 3)):
    word = what.upper()
    ok = status == code and (not log or ("%s: STATUS=%s" % (what, word)) in log)
    print("%-18s scipy status %d  %s" % (what, status, "ok" if ok else "OFF"))
    failed = failed or not ok
sys.exit(1 if failed else 0)
