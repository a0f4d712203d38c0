#!/usr/bin/env python3
"""Runs the recipe's pandas join (join_input.py) into out/join_input.txt, and checks every cell of
out/cells.csv against the positions worked out here from positions.csv and market.csv: units x
price, negative when short, a USD price times usdeur; and the columns of out/instvals.csv."""
import csv
import subprocess
import sys

done = subprocess.run([sys.executable, "join_input.py"], stdout=subprocess.PIPE, universal_newlines=True)
open("out/join_input.txt", "w").write(done.stdout)
if done.returncode != 0:
    sys.exit(done.returncode)

market = next(csv.DictReader(open("market.csv")))
value = {}
for p in csv.DictReader(open("positions.csv")):
    v = float(p["Holding"]) * float(market[p["ticker"]]) * (-1 if p["ShortPosition"] == "1" else 1)
    if p["Currency"] == "USD":
        v *= float(market["usdeur"])
    value[(p["assetclass"], p["Currency"])] = value.get((p["assetclass"], p["Currency"]), 0) + v

def want(assetclass, currency, ac_ccy):
    """The sum of the positions a cell holds ('+' or empty: any)."""
    total = 0.0
    for (a, c), v in value.items():
        if assetclass not in ("", "+") and a != assetclass: continue
        if currency not in ("", "+") and c != currency: continue
        if ac_ccy not in ("", "+") and "%s/%s" % (a, c) != ac_ccy: continue
        total += v
    return total

cells = list(csv.DictReader(open("out/cells.csv")))
crossed = {c["ac_ccy"] for c in cells if c["ac_ccy"] not in ("", "+")}
missing = {"%s/%s" % key for key in value} - crossed
if missing:
    print("no asset class x currency cell for %s" % sorted(missing))
    sys.exit(1)
# INSTVALS carries the cross-classification's class variables and the variable the method reads,
# as the README says, and not what only the input uses.
columns = next(csv.reader(open("out/instvals.csv")))
if columns != ["InstNumber", "InstID", "InstType", "InstSource", "assetclass", "Currency", "ac_ccy", "BaseDate",
               "Value", "ticker"]:
    print("out/instvals.csv has the columns %s" % columns)
    sys.exit(1)
wrong = [c for c in cells if abs(float(c["MtM"]) - want(c["assetclass"], c["Currency"], c["ac_ccy"])) > 1e-9]
for c in wrong:
    print("cell %s: MtM %s, expected %.6f" % (c, c["MtM"], want(c["assetclass"], c["Currency"], c["ac_ccy"])))
sys.exit(1 if wrong else 0)
