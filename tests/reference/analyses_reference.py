#!/usr/bin/env python3
"""Closed-form values of tests/e2e/analyses.qor, checked against the numbers its expected file
holds: the call's Black-Scholes delta N(d1) and gamma phi(d1) / (S sigma sqrt(T)), the linear
desk's delta (the sum of its quantities), the scenario P/L and the P/L curve of the linear desk.
Run it with the expected file as its argument; it prints each value and fails when one is off."""
import math
import sys

import black_scholes
from black_scholes import norm_cdf, norm_pdf
from reference_check import compare

S, K, R, SIGMA, T = 100.0, 100.0, 0.05, 0.2, 1.0
QTY = [100.0, -40.0]
X1 = 2.0


def call(spot):
    return black_scholes.call(spot, K, T, R, SIGMA)


d1 = (math.log(S / K) + (R + 0.5 * SIGMA * SIGMA) * T) / (SIGMA * math.sqrt(T))
want = {
    "call value": (call(S), 1e-12),
    "call delta": (norm_cdf(d1), 1e-6),
    "call gamma": (norm_pdf(d1) / (S * SIGMA * math.sqrt(T)), 1e-4),
    "lin value": (sum(QTY) * X1, 1e-12),
    "lin delta": (sum(QTY), 1e-6),
    "lin scenario P/L": (sum(QTY) * 0.01, 1e-9),
}
for k, shift in enumerate([-0.02, -0.01, 0.0, 0.01, 0.02], start=1):
    want["lin curve P/L %d" % k] = (sum(QTY) * shift, 1e-9)


def numbers(line):
    out = []
    for word in line.split():
        try:
            out.append(float(word))
        except ValueError:
            pass
    return out


def found(path):
    """The same quantities as the run printed them."""
    got = {}
    section = ""
    curve = 0
    for line in open(path):
        if line.startswith("Data set RES."):
            section = line.split(".")[1].strip()
            continue
        words = line.split()
        if len(words) < 3 or not words[0].isdigit():
            continue
        desk = words[1]
        if section == "SENS" and desk in ("CALL", "LIN"):
            n = numbers(line)
            kind = words[2]
            if kind == "VALUE":
                got[desk.lower() + " value"] = n[1]
            elif desk == "CALL" and kind in ("DELTA", "GAMMA"):
                got["call " + kind.lower()] = n[1]
            elif desk == "LIN" and kind == "DELTA":
                got["lin delta"] = n[2]
        elif section == "SCEN" and desk == "LIN":
            got["lin scenario P/L"] = numbers(line)[-1]
        elif section == "PLCURVE" and len(words) >= 8 and words[1] == "15MAR2021":
            curve += 1
            if 6 <= curve <= 10:   # the LIN desk's five points (CALL first)
                got["lin curve P/L %d" % (curve - 5)] = numbers(line)[-3]
    return got


got = found(sys.argv[1]) if len(sys.argv) > 1 else {}
failed = compare(want, got)
sys.exit(1 if failed else 0)
