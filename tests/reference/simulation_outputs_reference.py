#!/usr/bin/env python3
"""Checks the numbers of tests/e2e/simulation_outputs.expected against closed forms and against
each other. Factors x1 and x2 are independent normal changes with standard deviations 0.2 and 0.3
(1,000 draws); desk A's P/L is 1 * dx1, desk B's 2 * dx2, the total their sum. The checks:
- each VaR type has its label, and a case moves only its own factors: desk A is 0 in the
  conditional CatB case and equals its unconditional row in the CatA and marginal CatB cases,
  desk B likewise the other way round;
- the spreads and VaRs lie within four standard errors of 0.2, 0.6 and sqrt(0.4) and of
  1.6448536 times them (the standard error of a sample quantile is sqrt(p (1 - p) / n) / phi(z));
- vr = _VALUE_ + _VALUE_.VaR: its std is the P/L's, its mean the P/L's mean plus its VaR and
  its VaR 0; the bootstrap bounds bracket every VaR;
- SIMRFS of x1 equals the statistics the program recomputes from desk A's SIMVALUE rows, x2's
  spread is near 0.3;
- SIMRFIM gives a desk's own factor importance and correlation 1 and the other near 0;
- the second run wrote the same SIMSTAT; desk A's density integrates to 1 within 1e-2 and its
  CDF ends just below 1;
- a case prices a desk only where it moves what the desk reads: desk A (x1) in the 1,000 states
  of the unconditional case and the first draw of the conditional CatB case (x1 at its base,
  x2 moving), desk B (x2) in the 1,000 unconditional states and the first draws of the CatA and
  marginal CatB cases: 2,003 pricings of 8,000 state values; the SIMVALUE sums to 17 digits of a
  desk in a case that moves its factor as the unconditional case does are the unconditional
  ones exactly, and in a case that holds it at its base the P/L sums are 0 and the values those
  of the base market (desk A 1 x 1, desk B 2 x 2).
Standard library only. Run it with the expected file as its argument; it prints each check and
fails when one is off."""
import math
import re
import sys

from statistics import NormalDist

from printed_tables import Checks, printed_table

N = 1000
Z95 = NormalDist().inv_cdf(0.95)
QUANTILE_SE = math.sqrt(0.05 * 0.95 / N) / NormalDist().pdf(Z95)   # per unit standard deviation
SPREAD = {"A": 0.2, "B": 0.6, "+": math.sqrt(0.04 + 4 * 0.09)}
LABELS = {0: ("Unconditional", ""), 1: ("Conditional", "CatA"), 2: ("Conditional", "CatB"),
          3: ("Marginal", "CatB")}
MOVES = {"A": {0, 1, 3}, "B": {0, 2}, "+": {0, 1, 2, 3}}   # the cases that move a desk's factor

checks = Checks()
check = checks.check


def main(path):
    with open(path) as f:
        text = f.read()
    lines = text.splitlines()
    for name, number in (("Nosuch", "2800"), ("Empty", "2800"), ("nosuchvar", "2801")):
        check(f"598/{number} for {name}", f"598/{number} WARNING: " in text and f" {name} of analysis mc" in text)

    # SIMSTAT: desk, case, mode, [category], part, N, VaR, VaR_L, VaR_U, Mean, Std
    stat = {}
    for w in printed_table(lines, "WORK.STAT"):
        desk, case, mode = w[0], int(w[1]), w[2]
        category = w[3] if len(w) == 11 else ""
        part = w[-7]
        values = [float(x) for x in w[-6:]]
        stat[(desk, case, part)] = dict(zip(["N", "VaR", "VaR_L", "VaR_U", "Mean", "Std"], values))
        check(f"label {desk} case {case} {part}", (mode, category) == LABELS[case], f"{mode} {category}")
    for desk in ("A", "B", "+"):
        base = stat[(desk, 0, "P/L")]
        se_std = SPREAD[desk] / math.sqrt(2 * N)
        check(f"{desk} std", abs(base["Std"] - SPREAD[desk]) < 4 * se_std, f"{base['Std']} vs {SPREAD[desk]}")
        check(f"{desk} VaR", abs(base["VaR"] - Z95 * SPREAD[desk]) < 4 * QUANTILE_SE * SPREAD[desk],
              f"{base['VaR']} vs {Z95 * SPREAD[desk]}")
        for case in range(1, 4):
            row = stat[(desk, case, "P/L")]
            if desk == "+":
                continue
            if case in MOVES[desk]:
                check(f"{desk} case {case} as unconditional", row["VaR"] == base["VaR"] and row["Std"] == base["Std"])
            else:
                check(f"{desk} case {case} without moves", row["VaR"] == 0 and row["Std"] == 0 and row["Mean"] == 0)
        for case in range(4):
            pl, vr = stat[(desk, case, "P/L")], stat[(desk, case, "vr")]
            check(f"{desk} case {case} vr std", abs(vr["Std"] - pl["Std"]) <= 1e-12 * max(1.0, pl["Std"]))
            check(f"{desk} case {case} vr mean", abs(vr["Mean"] - (pl["Mean"] + pl["VaR"])) <= 1e-12)
            check(f"{desk} case {case} vr VaR", abs(vr["VaR"]) <= 1e-12)
    for key, row in stat.items():
        check(f"bounds {key}", row["VaR_L"] >= row["VaR"] >= row["VaR_U"], f"{row['VaR_L']} {row['VaR']} {row['VaR_U']}")

    rfs = {w[1]: (float(w[2]), float(w[3])) for w in printed_table(lines, "WORK.RFS")}
    n, mean, std, low, high = (float(x) for x in printed_table(lines, "WORK.FROMVALUES")[0])
    for label, want in (("N", n), ("Value", 1.0), ("Mean", mean), ("Std", std), ("Minimum", low), ("Maximum", high)):
        check(f"SIMRFS x1 {label}", abs(rfs[label][0] - want) <= 1e-12 * max(1.0, abs(want)), f"{rfs[label][0]} vs {want}")
    check("SIMRFS x2 Value", rfs["Value"][1] == 2.0)
    check("SIMRFS x2 Std", abs(rfs["Std"][1] - 0.3) < 4 * 0.3 / math.sqrt(2 * N), str(rfs["Std"][1]))

    rfim = {(w[0], w[1]): (int(w[2]), float(w[3]), float(w[4])) for w in printed_table(lines, "WORK.RFIM")}
    for desk, own, other in (("A", "x1", "x2"), ("B", "x2", "x1")):
        check(f"SIMRFIM {desk} {own}", rfim[(desk, own)] == (1, 1.0, 1.0), str(rfim[(desk, own)]))
        rank, information, correlation = rfim[(desk, other)]
        check(f"SIMRFIM {desk} {other}", rank == 2 and information < 0.02 and abs(correlation) < 4 / math.sqrt(N),
              str(rfim[(desk, other)]))

    check("second run", printed_table(lines, "WORK.RERUN")[0] == ["0"])
    runs = re.findall(r"598/2738 NOTE: (\d+) market states were priced for project p1; (\d+) state values", text)
    want_priced = (1000 + 1) + (1000 + 1 + 1)
    check("pricings", runs == [(str(want_priced), str(4 * N * 2))] * 2, str(runs))
    digest = {(int(w[0]), w[1]): [float(x) for x in w[2:]] for w in printed_table(lines, "WORK.DIGEST")}
    base_squares = {"A": N * 1.0 ** 2, "B": N * 4.0 ** 2}
    for (case, desk), row in digest.items():
        if desk == "+" or case == 0:
            continue
        if case in MOVES[desk]:
            check(f"SIMVALUE sums {desk} case {case}", row == digest[(0, desk)], f"{row} vs {digest[(0, desk)]}")
        else:
            check(f"SIMVALUE sums {desk} case {case}", row == [N, 0.0, 0.0, base_squares[desk]], str(row))
    integral, last = (float(x) for x in printed_table(lines, "WORK.DENSITY")[0])
    check("density integral", abs(integral - 1) < 1e-2, str(integral))
    check("last CDF", 0.99 < last < 1, str(last))
    return checks.result()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "tests/e2e/simulation_outputs.expected"))
