#!/usr/bin/env python3
# Independent reference for tests/e2e/method_outputs.qor: positions of data/price_opts.csv
# (strike K, maturity T) valued as K * exp(-r2 * T) + r1 + 10 * r3, where r1, r2 and r3 are the
# three elements of the array risk factor curve; their method also computes disc = exp(-r2 * T).
# The positions of data/outv_lin.csv are valued K * x9 by a method that computes no disc
# (missing). PRICE values every position in each row of data/outv_mkt.csv; the project prices
# the first row (state 0) and its scenarios up (r2 + 0.01), down (r2 - 0.01), steep
# (r3 + 0.02) and other (x9 + 1), states 1 to 4. Standard library only. Run it to regenerate
# data/outv_price_expected.csv and data/outv_project_expected.csv (InstID, state, value, disc)
# in the order of INSTVALS and ALLPRICE.
import csv
import math
import os

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "data")


def rows(name):
    with open(os.path.join(here, name), newline="") as f:
        return list(csv.DictReader(f))


def priced(position, r1, r2, r3, x9):
    strike, maturity = float(position["strike"]), float(position["maturity"])
    if position["InstID"].startswith("L-"):
        return strike * x9, None
    disc = math.exp(-r2 * maturity)
    return strike * disc + r1 + 10.0 * r3, disc


def write(name, table):
    with open(os.path.join(here, name), "w", newline="") as f:
        out = csv.writer(f, lineterminator="\n")
        out.writerow(["InstID", "state", "expected", "expected_disc"])
        for row in table:
            out.writerow([row[0], row[1], repr(row[2]), "" if row[3] is None else repr(row[3])])


def main():
    positions = rows("price_opts.csv") + rows("outv_lin.csv")
    market = [tuple(float(m[k]) for k in ("r1", "r2", "r3", "x9")) for m in rows("outv_mkt.csv")]
    price = []
    for p in positions:
        for state, factors in enumerate(market, start=1):
            price.append((p["InstID"], state, *priced(p, *factors)))
    write("outv_price_expected.csv", price)
    r1, r2, r3, x9 = market[0]
    states = [(r1, r2, r3, x9), (r1, r2 + 0.01, r3, x9), (r1, r2 - 0.01, r3, x9), (r1, r2, r3 + 0.02, x9),
              (r1, r2, r3, x9 + 1.0)]
    project = []
    for p in positions:
        for state, factors in enumerate(states):
            project.append((p["InstID"], state, *priced(p, *factors)))
    write("outv_project_expected.csv", project)


if __name__ == "__main__":
    main()
