#!/usr/bin/env python3
# Independent reference for tests/e2e/lintrans_member.qor: the linear transformation
# y = (x A) * S + O of x = (a, b) with A = [[1, 2], [3, -1]] (row a, row b), O = (0.5, -1) and
# S = (2, 0.5), in numpy. The positions are worth 10 y1 (Y1), 10 y2 (Y2) and y1 y2 (YY). Checked
# in the log (the .expected file): ALLPRICE in the base state, the scenario "up" (a + 0.5) and
# the three states of the simulation "sims", to 1e-9 relative; the sensitivity's DELTA and GAMMA
# of the book against a and b from the Jacobian and the Hessian, to 1e-6 relative (central
# differences are exact for these quadratics but for rounding); and no row differing from the
# same closed form written as a TRANS method, nor from the matrix whose rows and columns are read
# from the data set; PRICE and GETRATES with the set after the runs. The argument is the .expected
# file.
import re
import sys

import numpy as np

from reference_check import check, failures, number

A = np.array([[1.0, 2.0], [3.0, -1.0]])
O = np.array([0.5, -1.0])
S = np.array([2.0, 0.5])
BASE = np.array([1.0, 2.0])
SIMS = [np.array([0.5, 1.0]), np.array([-2.0, 0.25]), np.array([3.0, -1.5])]


def outputs(x):
    return (x @ A) * S + O


def values(x):
    y1, y2 = outputs(x)
    return {"Y1": 10 * y1, "Y2": 10 * y2, "YY": y1 * y2}


def close(got, want, tolerance):
    return got is not None and abs(got - want) <= tolerance * max(1.0, abs(want))


def main(path):
    text = open(path).read()
    y1, y2 = outputs(BASE)
    check(y1 == 14.5 and y2 == -1.0, f"y at a = 1, b = 2: ({y1}, {y2})")
    states = {0: BASE, 6: BASE + np.array([0.5, 0.0])}
    for k, x in enumerate(SIMS):
        states[7 + k] = x
    # ALLPRICE of the set's run: Obs, StateNumber, AnalysisName (blank in the base state), InstID, Value.
    rows = re.findall(r"^\s*\d+\s+(\d+)\s+(\w*)\s+(Y1|Y2|YY)\s+(\S+)\s*$", text, re.M)
    seen = 0
    for state, analysis, inst, value in rows:
        x = states.get(int(state))
        if x is None or analysis == "sens":
            continue
        want = values(x)[inst]
        seen += 1
        check(close(number(value), want, 1e-9), f"state {state} {inst}: {value} against {want!r}")
    check(seen == 15, f"{seen} ALLPRICE rows of the base, scenario and simulation states checked (15)")
    # The book's derivatives: the sum of the three positions' gradients and Hessian diagonals.
    jac = A * S                                   # d y_i / d x_j = A_ji S_i, rows j, columns i
    sens = {kind: (number(da), number(db)) for kind, da, db in
            re.findall(r"^\s*\d+\s+(DELTA|GAMMA)\s+\S+\s+\.\s+(\S+)\s+(\S+)\s*$", text, re.M)}
    for j, name in enumerate(("a", "b")):
        d1, d2 = jac[j]
        want = {"DELTA": 10 * d1 + 10 * d2 + d1 * y2 + y1 * d2, "GAMMA": 2 * d1 * d2}
        for kind in ("DELTA", "GAMMA"):
            got = sens[kind][j] if kind in sens else None
            check(close(got, want[kind], 1e-6), f"{kind} {name}: {got} against {want[kind]!r}")
    differ = dict(re.findall(r"^(TRANS method|rows read)\s+(\d+)\s*$", text, re.M))
    for run in ("TRANS method", "rows read"):
        check(differ.get(run) == "0", f"no ALLPRICE row differs from the run with the {run}: {differ.get(run)}")
    # PRICE and GETRATES with the set after the runs: the base values and the derived rates.
    priced = dict(re.findall(r"^\s*\d+\s+(Y1|Y2|YY)\s+(\S+)\s*$", text, re.M))
    for inst, want in values(BASE).items():
        check(close(number(priced.get(inst, ".")), want, 1e-12), f"PRICE {inst}: {priced.get(inst)} against {want!r}")
    rates = re.search(r"^\s*1\s+1\.00\s+2\.00\s+(\S+)\s+(\S+)\s*$", text, re.M)
    check(rates is not None and close(number(rates.group(1)), y1, 1e-12) and close(number(rates.group(2)), y2, 1e-12),
          f"GETRATES y1, y2: {rates.groups() if rates else None} against ({y1}, {y2})")
    print("lintrans_member reference:", "ok" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
