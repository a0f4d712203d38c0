#!/usr/bin/env python3
# Independent reference for tests/e2e/char_variables.qor: options whose kind (cls) and currency
# (ccy) are character instrument variables, priced by Black-Scholes in each state of
# data/char_mkt.csv. The reader cuts cls to its declared length of 4 ('CALLABLE' is read as
# 'CALL'); a call or put (in any case: the method compares UPCASE(cls)) is the closed form, a
# blank kind is worth 0; the value is in USD, an EUR option converted at eurusd (USD per EUR).
# code is the place (from 1, 0 when absent) of the first letter of the kind followed by the
# currency, both upper-cased, in 'CUSD PUSD CEUR PEUR'. Standard library only; run it to
# regenerate data/char_expected.csv.
import csv
import math
import os

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "data")
KIND_LENGTH = 4


def probnorm(x):
    return 0.5 * math.erfc(-x / math.sqrt(2.0))


def call(spot, rate, vol, strike, maturity):
    sq = math.sqrt(maturity)
    d1 = (math.log(spot / strike) + (rate + 0.5 * vol * vol) * maturity) / (vol * sq)
    return spot * probnorm(d1) - strike * math.exp(-rate * maturity) * probnorm(d1 - vol * sq)


def value(option, state):
    spot, rate, vol = float(state["spot"]), float(state["rate"]), float(state["sigma"])
    strike, maturity = float(option["strike"]), float(option["maturity"])
    kind = option["cls"][:KIND_LENGTH].upper()
    if kind == "CALL":
        v = call(spot, rate, vol, strike, maturity)
    elif kind == "PUT":
        # put-call parity
        v = call(spot, rate, vol, strike, maturity) - spot + strike * math.exp(-rate * maturity)
    else:
        v = 0.0
    return v * float(state["eurusd"]) if option["ccy"].upper() == "EUR" else v


def code(option):
    kind = option["cls"][:KIND_LENGTH]
    key = ((kind[:1] or " ") + option["ccy"].strip()).upper()
    return "CUSD PUSD CEUR PEUR".find(key) + 1


def rows(name):
    with open(os.path.join(here, name), newline="") as f:
        return list(csv.DictReader(f))


opts = rows("char_opts.csv")
mkt = rows("char_mkt.csv")
with open(os.path.join(here, "char_expected.csv"), "w", newline="") as f:
    w = csv.writer(f, lineterminator="\n")
    w.writerow(["InstID", "state", "expected", "expected_code"])
    for o in opts:
        for k, m in enumerate(mkt, start=1):
            w.writerow([o["InstID"], k, repr(value(o, m)), code(o)])


def bump(option, spot):
    return float(option["strike"]) + 1 + (option["cls"][:KIND_LENGTH] == "PUT") + spot / 1000


with open(os.path.join(here, "char_bump_expected.csv"), "w", newline="") as f:
    w = csv.writer(f, lineterminator="\n")
    w.writerow(["InstID", "state", "expected"])
    for o in opts:
        for k, m in enumerate(mkt, start=1):
            w.writerow([o["InstID"], k, repr(bump(o, float(m["spot"])))])
    for o in opts:
        for k in range(7):
            w.writerow([o["InstID"], k, repr(bump(o, float(mkt[0]["spot"]) + k))])
