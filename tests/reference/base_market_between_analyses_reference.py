#!/usr/bin/env python3
"""Closed-form values of tests/e2e/base_market_between_analyses.qor, checked against the numbers its
expected file holds. Desk CALL: a Black-Scholes call, S = K = 100, r = 0.05, sigma = 0.2, T = 1,
spot a ratio factor; desk LIN: 16 x at x = 2, x additive. Covariance of (x, spot):
[[0.04, 0.01], [0.01, 0.04]]; the delta-normal analysis takes a ratio factor's delta times its
value. Every analysis differentiates and shifts around the base market, also after a simulation:
the counts of rows that differ between the projects are 0.
Run it with the expected file as its argument; it prints each value and fails when one is off."""
import math
import sys

import black_scholes
from black_scholes import norm_cdf, norm_pdf
from reference_check import compare, number, printed_tables

S, K, R, SIGMA, T = 100.0, 100.0, 0.05, 0.2, 1.0
QTY, X = 16.0, 2.0
COV = [[0.04, 0.01], [0.01, 0.04]]   # (x, spot)
Z95 = 1.6448536269514722             # -probit(0.05)


def call(spot):
    return black_scholes.call(spot, K, T, R, SIGMA)


D1 = (math.log(S / K) + (R + 0.5 * SIGMA * SIGMA) * T) / (SIGMA * math.sqrt(T))
CALL = call(S)
DELTA = norm_cdf(D1)
GAMMA = norm_pdf(D1) / (S * SIGMA * math.sqrt(T))


def var(d):
    return Z95 * math.sqrt(sum(d[i] * COV[i][j] * d[j] for i in range(2) for j in range(2)))


want = {
    # SENS of the project without a simulation: values and factors at the base market
    "CALL value": (CALL, 1e-12),
    "CALL delta": (DELTA, 1e-6),
    "CALL gamma": (GAMMA, 1e-4),
    "LIN value": (QTY * X, 1e-12),
    "LIN delta": (QTY, 1e-9),
    "base spot": (S, 0.0),
    "base x": (X, 0.0),
    # DVAR: z sqrt(d' C d), d = (16, S N(d1))
    "CALL VaR": (var([0.0, S * DELTA]), 1e-6),
    "LIN VaR": (var([QTY, 0.0]), 1e-9),
    "+ VaR": (var([QTY, S * DELTA]), 1e-6),
    # SUMMARY: the position equivalent on x with BENCHTIME 1
    "LIN poseq": (QTY, 1e-9),
    # SCEN after the simulation: spot + 10, x + 0.5
    "CALL scenario P/L": (call(S + 10) - CALL, 1e-9),
    "LIN scenario P/L": (QTY * 0.5, 1e-9),
    # PLCURVE after the simulation: spot by -5, 0, 5
    "CALL curve 1": (call(S - 5) - CALL, 1e-9),
    "CALL curve 2": (0.0, 1e-12),
    "CALL curve 3": (call(S + 5) - CALL, 1e-9),
}


def found(path):
    t = printed_tables(path)
    got = {}
    for row in t.get("RA.SENS", []):
        if row["desk"] in ("CALL", "LIN"):
            kind = row["_Type_"].lower()
            if kind == "value":
                got[row["desk"] + " value"] = number(row["Value"])
                got["base spot"], got["base x"] = number(row["spot"]), number(row["x"])
            elif row["desk"] == "CALL":
                got["CALL " + kind] = number(row["spot"])
            elif kind == "delta":
                got["LIN delta"] = number(row["x"])
    for row in t.get("RA.DVAR", []):
        got["%s VaR" % row["desk"]] = number(row["VaR"])
    for row in t.get("RA.SUMMARY", []):
        if row["desk"] == "LIN" and row["PositionEquivalent"] != ".":
            got["LIN poseq"] = number(row["PositionEquivalent"])
    for row in t.get("RSF.SCEN", []):
        got["%s scenario P/L" % row["desk"]] = number(row["PL"])
    for row in t.get("RSF.PLCURVE", []):
        if row["desk"] == "CALL":
            got["CALL curve %s" % row["_X_"]] = number(row["PL"])
    return got


def differing(path):
    """The WORK.DIFFER table (printed without Obs): pair -> count of differing rows."""
    counts, inside = {}, False
    for line in open(path):
        words = line.split()
        if line.startswith("Data set "):
            inside = words[2] == "WORK.DIFFER"
        elif inside and len(words) >= 2 and words[-1].isdigit():
            counts[" ".join(words[:-1])] = int(words[-1])
    return counts


if len(sys.argv) < 2:
    sys.exit(1 if compare(want, {}) else 0)
failed = compare(want, found(sys.argv[1]))
counts = differing(sys.argv[1])
if len(counts) < 12:
    print("WORK.DIFFER: %d pairs printed, 12 expected  OFF" % len(counts))
    failed = True
for pair, count in counts.items():
    expected = 9 if pair == "Rows compared" else 0
    print("%-18s %d  %s" % (pair, count, "ok" if count == expected else "OFF"))
    failed = failed or count != expected
sys.exit(1 if failed else 0)
