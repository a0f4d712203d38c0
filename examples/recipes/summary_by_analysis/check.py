#!/usr/bin/env python3
"""The VaRs the recipe labelled by analysis, computed here from the CSV files: the delta-normal VaR
z sqrt(w' C w) at 95% (w: each share's signed value, the delta per log return; C the covariance),
and the historical VaR of the 100 one-day P/Ls with PCTLDEF=5 (m = 100 x 0.05 = 5 is whole: the
mean of the 5th and 6th worst). Given a path, writes the expected file from these numbers;
otherwise compares out/summary_by_analysis.csv with them to 1e-10 relative."""
import csv
import math
import sys

Z95 = 1.6448536269514722                      # -probit(0.05)


def rows(path):
    return list(csv.DictReader(open(path, newline="")))


history, book, cov = rows("history_wide.csv"), rows("positions.csv"), rows("covariance.csv")
names = ["ACME", "BOLT"]
today = {n: float(history[-1][n]) for n in names}
C = [[float(r[n]) for n in names] for r in cov]
result = []
for desk in ("CASH", "HEDGE", "+"):
    members = [p for p in book if desk in ("+", p["desk"])]
    signed = [float(p["Holding"]) * (-1 if p["ShortPosition"] == "1" else 1) for p in members]
    mtm = sum(q * today[p["ticker"]] for q, p in zip(signed, members))
    w = [sum(q * today[n] for q, p in zip(signed, members) if p["ticker"] == n) for n in names]
    dn = Z95 * math.sqrt(sum(w[i] * C[i][j] * w[j] for i in range(2) for j in range(2)))
    pls = sorted(sum(q * today[p["ticker"]] * (float(a[p["ticker"]]) / float(b[p["ticker"]]) - 1)
                     for q, p in zip(signed, members)) for b, a in zip(history, history[1:]))
    m = len(pls) * 0.05
    i = int(m)
    q = (pls[i - 1] + pls[i]) / 2 if m == i else pls[i]
    result += [(desk, mtm, dn, "dnvar"), (desk, mtm, -q, "hsvar")]
if len(sys.argv) > 1:
    with open(sys.argv[1], "w") as f:
        f.write("desk,MtM,VaR,analysis\n" + "".join("%s,%r,%r,%s\n" % r for r in result))
    sys.exit(0)
got = rows("out/summary_by_analysis.csv")
ok = len(got) == len(result)
for g, (desk, mtm, var, analysis) in zip(got, result):
    same = g["desk"] == desk and g["analysis"] == analysis and abs(float(g["VaR"]) - var) <= 1e-10 * var
    print("%-6s %-6s VaR %.10g, here %.10g%s" % (desk, analysis, float(g["VaR"]), var, "" if same else "  DIFFERS"))
    ok = ok and same
sys.exit(0 if ok else 1)
