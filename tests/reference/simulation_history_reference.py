#!/usr/bin/env python3
"""Recomputes the numbers of tests/e2e/simulation_history.expected from the program's data, in
plain Python (standard library only), and checks the messages each bad input must give.
History: x = 100 + i, y = 2^(i/10) for i = 1..250; the position is worth x + y at x = 350, y = 4;
x is additive (new x = 350 + x[t+10] - x[t]), y a ratio (new y = 4 * y[t+10] / y[t]). Windows
start at every day (overlapping) or every tenth day (apart). In the holed history y[100] = 0:
a window whose ratio is undefined (a zero start) or zero keeps y at its base, counted as
adjusted, or is missing under NONE. Series with MATCH=2: horizon 1 takes the observations
numbered 1, that is x = 1 and x = 4 with y = 0 (levels), against the base 354.
Run it with the expected file as its argument; it prints each check and fails when one is off."""
import math
import sys

from printed_tables import Checks, printed_table

H = 10
BASE = 350 + 4
checks = Checks()
check = checks.check


def history(hole):
    x = [100.0 + i for i in range(1, 251)]
    y = [2.0 ** (i / 10) for i in range(1, 251)]
    if hole:
        y[99] = 0.0
    return x, y


def windows(x, y, step, keep_base):
    """P/L of each window, None for a missing one, and the number of adjusted windows."""
    values, adjusted = [], 0
    for t in range(0, len(x) - H, step):
        new_x = 350 + x[t + H] - x[t]
        if y[t] > 0 and y[t + H] > 0:
            new_y = 4 * y[t + H] / y[t]
        elif keep_base:
            new_y, adjusted = 4.0, adjusted + 1
        else:
            values.append(None)
            continue
        values.append(new_x + new_y - BASE)
    return values, adjusted


def moments(values):
    valid = [v for v in values if v is not None]
    mean = sum(valid) / len(valid)
    std = math.sqrt(sum((v - mean) ** 2 for v in valid) / (len(valid) - 1))
    return len(values), len(valid), mean, std


def rows(lines, title):
    return {int(w[0]): w[1:] for w in printed_table(lines, title)}


def compare(name, row, nrep, n, adjusted, mean, std):
    check(f"{name} NRep/N/NMiss/NAdjust", [int(row[0]), int(row[1]), int(row[2]), int(row[3])] == [nrep, n, nrep - n, adjusted],
          str(row[:4]))
    check(f"{name} mean", abs(float(row[4]) - mean) <= 1e-12 * max(1, abs(mean)), f"{row[4]} vs {mean!r}")
    check(f"{name} std", abs(float(row[5]) - std) <= 1e-12 * max(1, std), f"{row[5]} vs {std!r}")


def main(path):
    with open(path) as f:
        text = f.read()
    lines = text.splitlines()
    r1, r2 = rows(lines, "R1.SIMSTAT"), rows(lines, "R2.SIMSTAT")
    x, y = history(False)
    for number, name, step in ((1, "overlapping", 1), (2, "apart", H)):
        values, _ = windows(x, y, step, True)
        nrep, n, mean, _ = moments(values)
        compare(name, r1[number], nrep, n, 0, mean, 0.0)
    x, y = history(True)
    values, adjusted = windows(x, y, 1, True)
    nrep, n, mean, std = moments(values)
    compare("adjusted", r2[1], nrep, n, adjusted, mean, std)
    values, _ = windows(x, y, 1, False)
    nrep, n, mean, std = moments(values)
    compare("missing", r2[2], nrep, n, 0, mean, 0.0)
    compare("MATCH=2", r2[5], 2, 2, 0, ((1 - BASE) + (4 - BASE)) / 2, math.sqrt(4.5))
    check("toolong left out", 3 not in r1)
    check("fraction left out", 6 not in r2)
    for message in ("598/2664 ERROR", "598/2645 WARNING", "598/2649 WARNING", "598/2618 ERROR", "598/2660 WARNING",
                    "598/2651 ERROR", "598/2641 ERROR", "598/2661 ERROR"):
        check(message, message in text)
    return checks.result()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "tests/e2e/simulation_history.expected"))
