#!/usr/bin/env python3
"""Finite differences of each cell's value for tests/e2e/partial_durations_parents.qor, checked
against the PARTIALDUR rows its expected file holds. Every position is priced here from its own
terms; a cell's value V is the sum over its positions (a short one negated), and for each factor r
its DURATION is -(V(r + h) - V(r - h)) / (2 h) / |V| and its CONVEXITY
(V(r + h) - 2 V + V(r - h)) / h^2 / |V|, for the desks, the currencies, the asset/liability
classes and the book alike.
Run it with the expected file as its argument; it prints each check and fails when one is off."""
import sys

from reference_check import check, failures, number, printed_tables

BASE = {"r2": 0.03, "r10": 0.05}
# InstID: desk, currency, A/L type, face, maturity, coupon, short
BOOK = {
    "Z1": ("X", "USD", "A", 100.0, 2, 0.0, False),
    "Z2": ("X", "EUR", "A", 100.0, 10, 0.0, False),
    "B1": ("X", "EUR", "L", 100.0, 10, 0.05, True),
    "Z3": ("Y", "USD", "L", 50.0, 5, 0.0, False),
    "B2": ("Y", "USD", "A", 200.0, 3, 0.04, False),
}


def bond(face, maturity, coupon, rates):
    """Annual flows: a flow at t < 5 years discounts on r2, the others on r10."""
    def df(t):
        return (1 + (rates["r2"] if t < 5 else rates["r10"])) ** -t
    return face * df(maturity) + sum(face * coupon * df(t) for t in range(1, maturity + 1))


def position(terms, rates):
    face, maturity, coupon, short = terms[3:]
    value = bond(face, maturity, coupon, rates)
    return -value if short else value


def in_cell(terms, desk, ccy, altype):
    return all(want == "+" or want == have for want, have in zip((desk, ccy, altype), terms[:3]))


def cell_value(desk, ccy, altype, rates):
    return sum(position(t, rates) for t in BOOK.values() if in_cell(t, desk, ccy, altype))


def expected(desk, ccy, altype, factor, h=1e-5):
    up, down = dict(BASE), dict(BASE)
    up[factor] += h
    down[factor] -= h
    v0 = cell_value(desk, ccy, altype, BASE)
    vu, vd = cell_value(desk, ccy, altype, up), cell_value(desk, ccy, altype, down)
    return v0, -(vu - vd) / (2 * h) / abs(v0), (vu - 2 * v0 + vd) / (h * h) / abs(v0)


def close(x, want, tolerance):
    return x is not None and abs(x - want) <= tolerance * max(1.0, abs(want))


def reached(with_al):
    """The cells positions reach: desk and currency are two hierarchies, which never cross each
    other; the asset/liability type crosses each of them."""
    cells = set()
    for desk, ccy, altype, *_ in BOOK.values():
        for a in ((altype, "+") if with_al else ("+",)):
            cells |= {(desk, "+", a), ("+", ccy, a), ("+", "+", a)}
    return cells


tables = printed_tables(sys.argv[1])
for name in ("PLAIN.PARTIALDUR", "AL.PARTIALDUR"):
    rows = tables[name]
    cells = reached(name.startswith("AL"))
    seen = sorted((row["desk"], row["ccy"], row.get("ALtype", "+"), row["Name"]) for row in rows)
    check(seen == sorted(c + (f,) for c in cells for f in BASE),
          f"{name}: {len(rows)} rows, a row per cell and factor")
    for row in rows:
        cell = (row["desk"], row["ccy"], row.get("ALtype", "+"))
        v0, duration, convexity = expected(*cell, row["Name"])
        got = [number(row[c]) for c in ("Value", "DURATION", "CONVEXITY")]
        check(close(got[0], v0, 1e-12) and close(got[1], duration, 1e-6) and close(got[2], convexity, 1e-4),
              f"{name} {'/'.join(cell)} {row['Name']}: value {got[0]} duration {got[1]} convexity {got[2]} "
              f"(finite differences {v0:.15g} {duration:.15g} {convexity:.15g})")
sys.exit(1 if failures else 0)
