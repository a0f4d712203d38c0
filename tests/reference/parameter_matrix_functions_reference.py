#!/usr/bin/env python3
# Independent reference for tests/e2e/parameter_matrix_functions.qor: the entries of
# exp(3.7 A) (scipy.linalg.expm) and A^3 (numpy.linalg.matrix_power) for the 3 x 3 parameter
# matrix A of tests/e2e/data/pmx_functions_matrix.csv. With --write the expected table the program
# compares the run with is written; without, the stored table is checked against scipy and numpy
# to 1e-15 relative. The argument is the table (tests/e2e/data/pmx_functions_expected.csv).
import csv
import sys

import numpy as np
from scipy.linalg import expm

A = np.array([[-1.2, 0.7, 0.5],
              [0.3, -0.9, 0.6],
              [0.4, 0.8, -3.5]])
T, P = 3.7, 3


def rows():
    e = expm(T * A)
    p = np.linalg.matrix_power(A, P)
    for kind, m in (("EXP", e), ("POW", p)):
        for i in range(3):
            for j in range(3):
                yield kind, i + 1, j + 1, float(m[i, j])


def main(argv):
    write = "--write" in argv
    path = [a for a in argv if a != "--write"][0]
    if write:
        with open(path, "w", newline="") as f:
            out = csv.writer(f, lineterminator="\n")
            out.writerow(["InstID", "expected"])
            for kind, i, j, x in rows():
                out.writerow([f"{kind}{i}{j}", repr(x)])
        return 0
    stored = {r["InstID"]: float(r["expected"]) for r in csv.DictReader(open(path))}
    failures = 0
    for kind, i, j, x in rows():
        got = stored.get(f"{kind}{i}{j}")
        if got is None or abs(got - x) > 1e-15 * max(1.0, abs(x)):
            print(f"{kind}[{i},{j}]: stored {got}, reference {x!r}")
            failures += 1
    print("parameter_matrix_functions reference:", "ok" if failures == 0 else f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
