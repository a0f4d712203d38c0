#!/usr/bin/env python3
"""The recipe's values by hand. A position receives notional units of its foreign currency f and
pays notional x strike units of its own currency c at maturity T:
  V_c = notional x (S(f in c) (1 + y_f)^-t - strike (1 + y_c)^-t),  t = (T - 31DEC2025) / 365.25,
with S(EUR in USD) = eurusd and S(USD in EUR) = 1 / eurusd. Its value in USD is V_c times the
rate of c into USD, in EUR V_c times the rate of c into EUR, so every position's EUR value is its
USD value / eurusd. Compares out/values.csv with these to 1e-9 relative; given a folder, writes
them there instead (expected/)."""
import csv
import datetime
import os
import sys

market = next(csv.DictReader(open("market.csv", newline="")))
eurusd = float(market["eurusd"])
yields = {"EUR": float(market["y_eur"]), "USD": float(market["y_usd"])}
into = {"USD": {"USD": 1.0, "EUR": eurusd}, "EUR": {"EUR": 1.0, "USD": 1.0 / eurusd}}  # into[to][from]
RUN = datetime.date(2025, 12, 31)

rows = []
for p in csv.DictReader(open("book.csv", newline="")):
    c, f = p["Currency"], p["fccy"]
    t = (datetime.date.fromisoformat(p["maturity"]) - RUN).days / 365.25
    native = float(p["notional"]) * (into[c][f] * (1 + yields[f]) ** -t
                                     - float(p["strike"]) * (1 + yields[c]) ** -t)
    rows.append([p["InstID"], c, native * into["USD"][c], native * into["EUR"][c]])
rows.sort()
header = ["InstID", "Currency", "ValueUSD", "ValueEUR"]

if len(sys.argv) > 1:
    with open(os.path.join(sys.argv[1], "values.csv"), "w", newline="") as out:
        w = csv.writer(out, lineterminator="\n")
        w.writerow(header)
        w.writerows([r[0], r[1], repr(r[2]), repr(r[3])] for r in rows)
    sys.exit(0)

got = list(csv.DictReader(open("out/values.csv", newline="")))
bad = 0
for r, g in zip(rows, got):
    for name, want in (("ValueUSD", r[2]), ("ValueEUR", r[3])):
        if g["InstID"] != r[0] or abs(float(g[name]) - want) > 1e-9 * max(1.0, abs(want)):
            print("%s %s: %s, expected %.10f" % (r[0], name, g[name], want))
            bad += 1
if len(got) != len(rows):
    print("%d rows, expected %d" % (len(got), len(rows)))
    bad += 1
print("values.csv: %d of %d positions as by hand" % (len(rows) - bad, len(rows)))
sys.exit(1 if bad else 0)
