#!/usr/bin/env python3
# Independent reference for tests/e2e/array_outputs.qor: each position of data/outa_opts.csv
# (strike K, maturity T) computes the Black-Scholes calls at the three strikes 0.9 K, K and 1.1 K
# into the array output ladder (its value is the call at K; for K = 95 the third stays missing)
# and K x i / 100 into element i of steps (8 elements, the default length; step is K / 100); a
# position of data/outv_lin.csv is valued K x spot / 100 and computes neither array (missing).
# PRICE values every position in each row of data/outa_mkt.csv (states 1 and 2); the project
# prices the first row (state 0) and its scenarios up (spot + 5), vol (sigma + 0.05) and rate
# (rate + 0.01), states 1 to 3. Standard library only. Run it to regenerate
# data/outa_price_expected.csv and data/outa_project_expected.csv, in the order of INSTVALS and
# ALLPRICE; it prints the sums of the ladder elements over the A positions in the base state and
# in the scenario up (the cell of project q).
import csv
import math
import os

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "data")


def rows(name):
    with open(os.path.join(here, name), newline="") as f:
        return list(csv.DictReader(f))


def normal_cdf(x):
    return 0.5 * math.erfc(-x / math.sqrt(2.0))


def call(spot, strike, rate, sigma, maturity):
    root = math.sqrt(maturity)
    d1 = (math.log(spot / strike) + (rate + 0.5 * sigma * sigma) * maturity) / (sigma * root)
    return spot * normal_cdf(d1) - strike * math.exp(-rate * maturity) * normal_cdf(d1 - sigma * root)


def priced(position, spot, rate, sigma):
    strike, maturity = float(position["strike"]), float(position["maturity"])
    if position["InstID"].startswith("L-"):
        return strike * spot / 100.0, [None] * 3, None
    ladder = [call(spot, strike * factor, rate, sigma, maturity) for factor in (0.9, 1.0, 1.1)]
    if strike <= 95.0:
        ladder[2] = None   # the method leaves the call at 1.1 K unassigned
    return ladder[1], ladder, strike / 100.0


def write(name, table):
    with open(os.path.join(here, name), "w", newline="") as f:
        out = csv.writer(f, lineterminator="\n")
        out.writerow(["InstID", "state", "expected", "e1", "e2", "e3", "step"])
        for inst, state, value, ladder, step in table:
            out.writerow([inst, state, repr(value)] + ["" if x is None else repr(x) for x in ladder + [step]])


def main():
    positions = rows("outa_opts.csv") + rows("outv_lin.csv")
    market = [tuple(float(m[k]) for k in ("spot", "rate", "sigma")) for m in rows("outa_mkt.csv")]
    price = []
    for p in positions:
        for state, factors in enumerate(market, start=1):
            price.append((p["InstID"], state, *priced(p, *factors)))
    write("outa_price_expected.csv", price)
    spot, rate, sigma = market[0]
    states = [(spot, rate, sigma), (spot + 5.0, rate, sigma), (spot, rate, sigma + 0.05), (spot, rate + 0.01, sigma)]
    project = []
    for p in positions:
        for state, factors in enumerate(states):
            project.append((p["InstID"], state, *priced(p, *factors)))
    write("outa_project_expected.csv", project)
    # The cell of project q (the A positions alone) in the base state and in its scenario up
    # (state 1): each element's sum.
    for state, label in ((0, "base"), (1, "up")):
        cell = [ladder for inst, s, value, ladder, step in project if s == state and inst.startswith("A-")]
        for k in range(3):
            elements = [ladder[k] for ladder in cell]
            print(f"ladder_{k + 1} {label} sum", "missing" if None in elements else repr(sum(elements)))


if __name__ == "__main__":
    main()
