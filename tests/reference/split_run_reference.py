#!/usr/bin/env python3
"""Closed-form values of tests/e2e/split_run.qor: ten positions (six zero-coupon bonds, four
calls) priced whole and in three portfolio parts. Prints each position's value (the INSTVALS
rows, in file order), the book's mark-to-market and each scenario's value and P/L, and the same
sums per part, which added up must give the whole book's. Zero-coupon bonds are n * exp(-r * T);
calls are Black-Scholes prices with the normal distribution from math.erf. With the desk column of
tests/e2e/split_run_classes.qor (1 for the first, third, fifth position of each data set, 2 for
the others) the mark-to-market of each desk is printed too."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from project_run_reference import call, zcb  # noqa: E402  (the same closed forms)

SPOT, RATE, VOL = 100.0, 0.03, 0.2
BONDS = [("Z1", 100, 2, 1), ("Z2", 50, 5, 2), ("Z3", 80, 1, 3),
         ("Z4", 120, 3, 1), ("Z5", 60, 7, 4), ("Z6", 40, 10, 2)]
CALLS = [("C1", 95, 0.5, 10), ("C2", 100, 1, 5), ("C3", 110, 2, 3), ("C4", 90, 0.25, 7)]


def positions(spot, rate, vol):
    """Each position's value (holding times price), in the order the instrument file holds them."""
    values = [h * zcb(n, t, rate) for _, n, t, h in BONDS]
    values += [h * call(spot, k, t, rate, vol) for _, k, t, h in CALLS]
    return values


states = {
    "base": (SPOT, RATE, VOL),
    "up": (SPOT, RATE + 0.01, VOL),      # rate 0.01 abs
    "down": (SPOT, RATE - 0.01, VOL),    # rate -0.01 abs
    "volup": (SPOT, RATE, VOL * 1.25),   # vol 0.25 rel
}
values = {name: positions(*state) for name, state in states.items()}
names = [b[0] for b in BONDS] + [c[0] for c in CALLS]
for i, name in enumerate(names):
    print("%-2s %.15g" % (name, values["base"][i]))
# Part k of 3 over 10 positions: trunc((k - 1) * 10 / 3 + 1) .. trunc(k * 10 / 3).
parts = [(int((k - 1) * 10 / 3 + 1), int(min(k * 10 / 3, 10))) for k in (1, 2, 3)]
for k, (first, last) in enumerate(parts, 1):
    print("part %i positions %i-%i MtM %.15g" % (k, first, last, sum(values["base"][first - 1:last])))
base = sum(values["base"])
print("MtM %.15g" % base)
for name in ("up", "down", "volup"):
    value = sum(values[name])
    print("%s value %.15g P/L %.15g" % (name, value, value - base))
# split_run_classes.qor: desk 1 holds the odd rows of each data set, desk 2 the even ones.
desks = [1 if i % 2 == 0 else 2 for i in range(len(BONDS))] + [1 if i % 2 == 0 else 2 for i in range(len(CALLS))]
for desk in (1, 2):
    print("desk %i MtM %.15g" % (desk, sum(v for v, d in zip(values["base"], desks) if d == desk)))
