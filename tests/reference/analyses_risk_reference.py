#!/usr/bin/env python3
"""Closed-form values of tests/e2e/analyses_risk.qor, checked against the numbers its expected
file holds. Desk LIN: value q1 x1 + q2 x2 with q1 = (50, 30, 20), q2 = (-20, -20, -10) at
x1 = x2 = 2, additive factors; desk CALL: a Black-Scholes call, S = K = 100, r = 0.05, sigma = 0.2,
T = 1; desk ZERO: 100 / (1 + r)^10. Covariance of (x1, x2): [[0.04, 0.006], [0.006, 0.09]].
Run it with the expected file as its argument; it prints each value and fails when one is off."""
import math
import sys

from reference_check import compare, number, printed_tables

S, K, R, SIGMA, T = 100.0, 100.0, 0.05, 0.2, 1.0
Q1, Q2 = [50.0, 30.0, 20.0], [-20.0, -20.0, -10.0]
X1 = X2 = 2.0
COV = [[0.04, 0.006], [0.006, 0.09]]
Z95 = 1.6448536269514722            # -probit(0.05)
FACE, MATURITY = 100.0, 10.0


def norm_cdf(x):
    return 0.5 * (1.0 + math.erf(x / math.sqrt(2.0)))


def norm_pdf(x):
    return math.exp(-0.5 * x * x) / math.sqrt(2.0 * math.pi)


D1 = (math.log(S / K) + (R + 0.5 * SIGMA * SIGMA) * T) / (SIGMA * math.sqrt(T))
D2 = D1 - SIGMA * math.sqrt(T)
CALL = S * norm_cdf(D1) - K * math.exp(-R * T) * norm_cdf(D2)
# dC/dr and d2C/dr2: rho = K T e^{-rT} N(d2), dd2/dr = sqrt(T) / sigma.
RHO = K * T * math.exp(-R * T) * norm_cdf(D2)
RHO_R = K * T * math.exp(-R * T) * (-T * norm_cdf(D2) + norm_pdf(D2) * math.sqrt(T) / SIGMA)
ZERO = FACE / (1 + R) ** MATURITY
ZERO_R = -MATURITY * FACE / (1 + R) ** (MATURITY + 1)
ZERO_RR = MATURITY * (MATURITY + 1) * FACE / (1 + R) ** (MATURITY + 2)

d = [sum(Q1), sum(Q2)]
s2 = sum(d[i] * COV[i][j] * d[j] for i in range(2) for j in range(2))
LIN = sum(Q1) * X1 + sum(Q2) * X2
mean_q1 = sum(Q1) / 3
std_q1 = math.sqrt(sum((q - mean_q1) ** 2 for q in Q1) / 2)      # VARDEF 2 (the default): n - 1

want = {
    # SENS: the call's delta N(d1) and gamma phi(d1) / (S sigma sqrt(T)) by finite differences
    "CALL delta": (norm_cdf(D1), 1e-6),
    "CALL gamma": (norm_pdf(D1) / (S * SIGMA * math.sqrt(T)), 1e-4),
    # DVAR: z sqrt(d' C d) = 1.6448536269514722 * sqrt(565) for the LIN desk, 0 for the others
    "LIN VaR": (Z95 * math.sqrt(s2), 1e-9),
    "CALL VaR": (0.0, 1e-12),
    "ZERO VaR": (0.0, 1e-12),
    # SUMMARY: position equivalents on r, BENCHTIME 1 (D = 1) and 2 (D = -1 / (1 + r))
    "ZERO poseq 1": (ZERO_R, 1e-6),
    "ZERO poseq 2": (ZERO_R * -(1 + R), 1e-6),
    "CALL poseq 1": (RHO, 1e-6),
    "CALL poseq 2": (RHO * -(1 + R), 1e-6),
    # PARTIALDUR: -V'/V and V''/V on r
    "ZERO duration": (-ZERO_R / ZERO, 1e-6),
    "ZERO convexity": (ZERO_RR / ZERO, 1e-6),
    "CALL duration": (-RHO / CALL, 1e-6),
    "CALL convexity": (RHO_R / CALL, 1e-4),
    # SCEN: x1 + 0.01 (ABS), x2 halved (REL -0.5)
    "LIN scenario P/L": (sum(Q1) * 0.01 + sum(Q2) * (X2 * 0.5 - X2), 1e-9),
    # SUMMARY: statistics of qty over the LIN desk's positions; the others have no qty
    "LIN qty SUM": (sum(Q1), 1e-12),
    "LIN qty MEAN": (mean_q1, 1e-12),
    "LIN qty STD": (std_q1, 1e-12),
}
# PLCURVE: x1 by -0.02 .. 0.02 in 5 points
for j in range(1, 6):
    want["LIN curve %d" % j] = (sum(Q1) * (-0.02 + 0.01 * (j - 1)), 1e-9)
# PLSURF: x1 by -0.01, 0, 0.01 (first), x2 by -0.1 .. 0.1 in 4 points (fastest)
for i, dx1 in enumerate([-0.01, 0.0, 0.01], start=1):
    for j in range(1, 5):
        dx2 = -0.1 + 0.2 * (j - 1) / 3
        want["LIN surface %d %d" % (i, j)] = (sum(Q1) * dx1 + sum(Q2) * dx2, 1e-9)


def found(path):
    t = printed_tables(path)
    got = {}
    for row in t.get("RES.SENS", []):
        if row["desk"] == "CALL" and row["_Type_"] in ("DELTA", "GAMMA"):
            got["CALL " + row["_Type_"].lower()] = number(row["spot"])
    # Each desk's one summary row: the first position equivalent (BENCHTIME 1), the value at risk
    # and the statistics; the second project's row the position equivalent with BENCHTIME 2.
    summary = {}
    for row in t.get("RES.SUMMARY", []):
        summary.setdefault(row["desk"], []).append(row)
    for desk, rows in summary.items():
        if len(rows) != 1:
            continue
        got["%s poseq 1" % desk] = number(rows[0]["PositionEquivalent"])
        for stat in ("SUM", "MEAN", "STD"):
            got["%s qty %s" % (desk, stat)] = number(rows[0]["qty_" + stat])
    for row in t.get("RES2.SUMMARY", []):
        got["%s poseq 2" % row["desk"]] = number(row["PositionEquivalent"])
    for row in t.get("RES.DVAR", []):
        got["%s VaR" % row["desk"]] = number(row["VaR"])
    for row in t.get("RES.PARTIALDUR", []):
        got["%s duration" % row["desk"]] = number(row["DURATION"])
        got["%s convexity" % row["desk"]] = number(row["CONVEXITY"])
    for row in t.get("RES.SCEN", []):
        got["%s scenario P/L" % row["desk"]] = number(row["PL"])
    for row in t.get("RES.PLCURVE", []):
        if row["desk"] == "LIN":
            got["LIN curve %s" % row["_X_"]] = number(row["PL"])
    for row in t.get("RES.PLSURF", []):
        if row["desk"] == "LIN":
            got["LIN surface %s %s" % (row["_X_"], row["_Y_"])] = number(row["PL"])
    return got


got = found(sys.argv[1]) if len(sys.argv) > 1 else {}
failed = compare(want, got)
# The CALL and ZERO desks have no qty: their statistics are missing.
for desk in ("CALL", "ZERO"):
    for stat in ("SUM", "MEAN", "STD"):
        x = got.get("%s qty %s" % (desk, stat), 0)
        if got and x is not None:
            print("%s qty %s should be missing, run %s  OFF" % (desk, stat, x))
            failed = True
sys.exit(1 if failed else 0)
