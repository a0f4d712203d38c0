#!/usr/bin/env python3
# Independent reference for tests/e2e/pricing_block_states.qor. Calls are Black-Scholes (r 0.03,
# sigma 0.2): desk A holds 2 x C1 (s1, strike 95, 0.5 years) and is short C2 (s1, strike 105, 1.5
# years); desk B holds 3 x D1 (s2 = 50, strike 50, 1 year) and the note N1, worth 10 x s1 / 100,
# whose method fails where s1 is above 106 (its value is then missing, and so is the point of
# desk B and of the total: a valued position without a value at a point leaves the point without
# one); C3 has no Holding: it is left out of desk B's values and counted there as not valued (the
# curve's NMissing is 1 for desk B and the total, 0 for desk A). The log (the .expected file) must show:
# - the curve on s1 at 82, 90, 101, 106, 107, 112 and 118 for desks A, B and the total, each
#   within 1e-9 relative of the closed form, missing where the note has no value;
# - in SIMSTAT (unconditional, CatA, CatB per desk, then the total): desk A reads s1 alone, so its
#   CatA case is its unconditional simulation bit for bit and its CatB case is all zeros; desk B's
#   CatB case moves only D1, whose pricing never fails (40 draws, none missing), and the total's
#   CatB case is desk B's; the total's missing draws are desk B's (the note's failures).
# Standard library only; the argument is the .expected file.
import re
import sys

import black_scholes
from reference_check import close

RATE, VOL = 0.03, 0.2


def desk_a(s1):
    return 2 * black_scholes.call(s1, 95, 0.5, RATE, VOL) - black_scholes.call(s1, 105, 1.5, RATE, VOL)


def desk_b(s1):
    if s1 > 106:
        return None
    return 3 * black_scholes.call(50, 50, 1.0, RATE, VOL) + 10 * s1 / 100


def main(path):
    text = open(path).read()
    failures = 0
    points = re.findall(r"^\s+\d+\s+([AB+])\s+(\d+(?:\.\d)?)\s+(\d+)\s+(\S+)\s*$", text, re.M)
    want_spots = [82, 90, 101, 106, 107, 112, 118]
    if [(d, float(s)) for d, s, _, _ in points] != [(d, s) for d in "AB+" for s in want_spots]:
        print(f"expected the curve at {want_spots} for A, B and +, found {points}")
        failures += 1
    for desk, spot, missing, value in points:
        s1 = float(spot)
        b = desk_b(s1)
        want = {"A": desk_a(s1), "B": b, "+": None if b is None else desk_a(s1) + b}[desk]
        agrees = value == "." if want is None else value != "." and close(float(value), want, 1e-9)
        if missing != ("0" if desk == "A" else "1") or not agrees:
            print(f"curve of {desk} at {spot}: {value} ({missing} missing), closed form {want!r}")
            failures += 1
    # The moments: desk, label, N, NMiss, Mean, Std on one table, VaR on the next.
    rows = re.findall(r"^\s+(\d+)\s+([AB+])\s+P/L\s+(\d+)\s+(\d+)\s+(\S+)\s+(\S+)\s*$", text, re.M)
    var = dict(re.findall(r"^\s+(\d+)\s+(\S+)\s*$", text.split("Data set WORK.MOMENTS", 1)[-1], re.M))
    if len(rows) != 9:
        print(f"expected 9 SIMSTAT rows (3 desks x 3 cases), found {len(rows)}")
        return 1
    table = {}
    for obs, desk, n, nmiss, mean, std in rows:
        table.setdefault(desk, []).append((int(n), int(nmiss), mean, std, var.get(obs)))
    a, b, total = table["A"], table["B"], table["+"]
    checks = [
        ("desk A: CatA case = unconditional", a[1] == a[0]),
        ("desk A: CatB case is zero", a[2][:2] == (40, 0) and all(float(x) == 0 for x in a[2][2:])),
        ("desk B: CatB case has every draw", b[2][:2] == (40, 0)),
        ("total: CatB case = desk B's", total[2] == b[2]),
        ("total: missing draws = desk B's", [r[1] for r in total] == [r[1] for r in b] and b[0][1] > 0),
        ("desk A: no missing draws", all(r[:2] == (40, 0) for r in a[:2])),
    ]
    for what, ok in checks:
        if not ok:
            print(f"{what}: A {a}, B {b}, total {total}")
            failures += 1
    print("pricing_block_states reference:", "ok" if failures == 0 else f"{failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
