#!/usr/bin/env python3
"""Independent reference of the model editor's fit (tests/e2e/scenarios/models_editor/1_fit.qor).

The program's DATA step draws 500 observations of r_t = 0.01 + 0.75 r_{t-1} + 0.002 z1 and
log S_t = log S_{t-1} + 0.0004 + 0.01 z2 from a Lehmer stream (seed 20261212, multiplier 48271,
modulus 2^31 - 1; normals by Box-Muller), which this script draws again with integers. The
editor fits r = a + b lag(r) and eq.s = log(s) - log(lag(s)) - mu by seemingly unrelated
regression; here that is done with numpy: least squares per equation, their residual covariance
(divisor n), generalised least squares over the stacked system; the estimates' covariance is the
inverse information, the innovation covariance the cross products of the final residuals over n.

Run as: model_editor_reference.py EXPECTED. Reads the tables the program printed from its
.expected file (which the e2e test keeps equal to the real output) and fails when an estimate,
standard error, innovation covariance (printed and stored in MODPARMS) or rate residual differs by more than 1e-8 relative (a
residual: relative to the larger of itself and the residuals' spread)."""
import math
import re
import sys

import numpy as np

SEED, MULTIPLIER, MODULUS = 20261212, 48271, 2147483647
TOLERANCE = 1e-8


def history():
    seed = SEED
    r, ls = 0.04, 4.605170185988092
    rates, shares = [], []

    def uniform():
        nonlocal seed
        seed = (MULTIPLIER * seed) % MODULUS
        return seed / MODULUS

    for t in range(1, 501):
        u1, u2, u3, u4 = uniform(), uniform(), uniform(), uniform()
        z1 = math.sqrt(-2 * math.log(u1)) * math.cos(6.283185307179586 * u2)
        z2 = math.sqrt(-2 * math.log(u3)) * math.cos(6.283185307179586 * u4)
        if t > 1:
            r = 0.01 + 0.75 * r + 0.002 * z1
            ls = ls + 0.0004 + 0.01 * z2
        rates.append(r)
        shares.append(math.exp(ls))
    return np.array(rates), np.array(shares)


def seemingly_unrelated():
    r, s = history()
    y1 = r[1:]
    x1 = np.column_stack([np.ones(len(y1)), r[:-1]])
    d = np.log(s[1:]) - np.log(s[:-1])
    n = len(y1)
    b1, *_ = np.linalg.lstsq(x1, y1, rcond=None)
    e = np.column_stack([y1 - x1 @ b1, d - d.mean()])
    sigma = e.T @ e / n
    x = np.zeros((2 * n, 3))
    x[:n, :2] = x1
    x[n:, 2] = 1.0
    y = np.concatenate([y1, d])
    omega_inverse = np.kron(np.linalg.inv(sigma), np.eye(n))
    information = x.T @ omega_inverse @ x
    beta = np.linalg.solve(information, x.T @ omega_inverse @ y)
    covariance = np.linalg.inv(information)
    final = np.column_stack([y1 - x1 @ beta[:2], d - beta[2]])
    return beta, np.sqrt(np.diag(covariance)), final.T @ final / n, final[:, 0]


def printed_rows(text, title, width):
    """The rows of the first printed table with this title whose rows have `width` cells."""
    lines = text.splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith(title))
    rows = {}
    for line in lines[start + 1:]:
        if not line.strip() or line.startswith("Table "):
            break
        cells = line.split()
        if len(cells) == width and re.match(r"^[-0-9.]", cells[1]):
            rows[cells[0]] = [float(c) for c in cells[1:]]
    return rows


def main():
    text = open(sys.argv[1]).read()
    beta, errors, innovation, rate_residuals = seemingly_unrelated()
    failures = []
    lines = text.splitlines()

    def compare(what, got, want):
        if abs(got - want) > TOLERANCE * abs(want):
            failures.append(f"{what}: printed {got!r}, reference {want!r}")

    estimates = printed_rows(text, "Table 1: Parameter estimates", 3)
    for k, name in enumerate(["A", "B", "MU"]):
        compare(f"{name} estimate", estimates[name][0], beta[k])
        compare(f"{name} standard error", estimates[name][1], errors[k])
    covariance = printed_rows(text, "Table 2: Equation statistics", 3)
    for i, name in enumerate(["R", "EQ.S"]):
        for j in range(2):
            compare(f"innovation covariance {name},{j + 1}", covariance[name][j], innovation[i, j])
    # The specification saved as MODPARMS (printed by PRINT): the estimates in PARM and the
    # innovation covariance as a packed lower triangle, full precision.
    def listed(heading, count):
        at = next(i for i, line in enumerate(lines) if line.strip().startswith(heading))
        return [float(line.split()[-1]) for line in lines[at + 1:at + 1 + count]]

    for k, value in enumerate(listed("4 PARM L", 3)):
        compare(f"stored estimate {k + 1}", value, beta[k])
    for k, value in enumerate(listed("6 COVARIANCE L", 3)):
        i, j = [(0, 0), (1, 0), (1, 1)][k]
        compare(f"stored innovation covariance {i + 1},{j + 1}", value, innovation[i, j])

    # The residual data set's rate residuals, printed by RESPLOT: missing for the first
    # observation (no lagged value), then each observation's; compared relative to their spread.
    start = lines.index("Residuals of R in MLIB.RATES_MENV") + 2
    printed = [line.split() for line in lines[start:start + 500]]
    if printed[0] != ["1", "."]:
        failures.append(f"the first residual is {printed[0]}, not missing")
    spread = float(np.std(rate_residuals))
    for t, (number, value) in enumerate(printed[1:], start=2):
        want = rate_residuals[t - 2]
        if int(number) != t or abs(float(value) - want) > TOLERANCE * max(abs(want), spread):
            failures.append(f"residual {t}: printed {value}, reference {want!r}")
    for failure in failures:
        print(failure)
    print("model editor fit:", "FAILED" if failures else "matches the reference")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
