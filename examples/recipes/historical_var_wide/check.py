#!/usr/bin/env python3
"""The recipe's VaR and ES (out/var.csv) against the same numbers computed here from
history_wide.csv and positions.csv: each day's price ratio applied to today's prices, the 100
P/Ls sorted, VaR the loss at the quantile of PCTLDEF=5 (m = 100 x 0.025 = 2.5: the 3rd worst), ES
the mean loss of the P/Ls below it (the two worst), to 1e-10 relative."""
import csv
import sys

history = list(csv.DictReader(open("history_wide.csv", newline="")))
book = list(csv.DictReader(open("positions.csv", newline="")))
today = {name: float(history[-1][name]) for name in ("ACME", "BOLT")}
signed = [float(p["Holding"]) * (-1 if p["ShortPosition"] == "1" else 1) for p in book]
pls = []
for before, after in zip(history, history[1:]):
    state = {n: today[n] * float(after[n]) / float(before[n]) for n in today}
    pls.append(sum(q * (state[p["ticker"]] - today[p["ticker"]]) for q, p in zip(signed, book)))
pls.sort()
m = len(pls) * 0.025
i = int(m)
q = (pls[i - 1] + pls[i]) / 2 if m == i else pls[i]
tail = [x for x in pls if x < q]
var, es = -q, -sum(tail) / len(tail)
row = next(csv.DictReader(open("out/var.csv", newline="")))
ok = int(row["NRep"]) == len(pls)
if len(sys.argv) > 1:      # write the expected file from the numbers computed here
    with open(sys.argv[1], "w") as f:
        f.write("NRep,VaR,ES\n%d,%r,%r\n" % (len(pls), var, es))
for what, want in (("VaR", var), ("ES", es)):
    got = float(row[what])
    print("%s: recipe %.10g, here %.10g" % (what, got, want))
    ok = ok and abs(got - want) <= 1e-10 * abs(want)
sys.exit(0 if ok else 1)
