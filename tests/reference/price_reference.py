#!/usr/bin/env python3
# Independent reference for tests/e2e/price_getrates.qor: Black-Scholes call prices of the four
# positions of data/price_opts.csv in each of the three states of data/price_mkt.csv, from the
# closed form (standard library only; the normal distribution through math.erfc). Run it to
# regenerate data/price_expected.csv.
import csv
import math
import os

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "data")


def probnorm(x):
    return 0.5 * math.erfc(-x / math.sqrt(2.0))


def call(spot, rate, vol, strike, maturity):
    sq = math.sqrt(maturity)
    d1 = (math.log(spot / strike) + (rate + 0.5 * vol * vol) * maturity) / (vol * sq)
    return spot * probnorm(d1) - strike * math.exp(-rate * maturity) * probnorm(d1 - vol * sq)


def rows(name):
    with open(os.path.join(here, name), newline="") as f:
        return list(csv.DictReader(f))


opts = rows("price_opts.csv")
mkt = rows("price_mkt.csv")
with open(os.path.join(here, "price_expected.csv"), "w", newline="") as f:
    w = csv.writer(f, lineterminator="\n")
    w.writerow(["InstID", "state", "expected"])
    for o in opts:
        for k, m in enumerate(mkt, start=1):
            v = call(float(m["spot"]), float(m["rate"]), float(m["sigma"]), float(o["strike"]), float(o["maturity"]))
            w.writerow([o["InstID"], k, repr(v)])
