#!/usr/bin/env python3
"""Recomputes with numpy the SIMSTAT rows of tests/e2e/simulation_missing_history.expected: a
historical and a series simulation over market data with missing values, under each setting of
ADJUSTMIS, and the same rows again from the stored environment.
History, days i = 1..12: x = 100 + i + (i^2 mod 7) / 4 (additive), y = 2^(i/4) (1 + (i mod 5)/10)
(a ratio), x missing on day 4, y on day 8. The position is worth x + y at x = 350, y = 4. Windows
of H = 3 days start on every day (9 windows); horizon 1 takes the change from the window's first
day to the next, horizon 3 to the third: x = 350 + x1 - x0, y = 4 y1 / y0. Series paths, i = 1..6:
x = 340 + 3 i, y = 3 + i/4 as levels, y missing in observation 2 and x in 5; observations 1, 2
make replication 1 (horizons 1 and 2), 3, 4 replication 2, 5, 6 replication 3.
A factor whose new value meets a missing observation keeps its base value and the state counts
in NAdjust (BASE, the default), or the state's value is missing (NONE).
Run it with the expected file as its argument; it prints each check and fails when one is off."""
import sys

import numpy as np

from printed_tables import Checks, printed_table

BASE_X, BASE_Y = 350.0, 4.0
H = 3
HORIZONS = (1, 3)
checks = Checks()
check = checks.check


def history():
    i = np.arange(1, 13, dtype=float)
    x = 100 + i + np.mod(i * i, 7) / 4
    y = 2 ** (i / 4) * (1 + np.mod(i, 5) / 10)
    x[3] = np.nan
    y[7] = np.nan
    return x, y


def historical(keep_base):
    """Per horizon: the P/L of every window (nan when missing) and the number of adjusted states."""
    x, y = history()
    starts = np.arange(len(x) - H)
    out = []
    for h in HORIZONS:
        x0, x1, y0, y1 = x[starts], x[starts + h], y[starts], y[starts + h]
        bad_x = np.isnan(x0) | np.isnan(x1)
        bad_y = np.isnan(y0) | np.isnan(y1)
        new_x = BASE_X + x1 - x0
        new_y = BASE_Y * y1 / y0
        if keep_base:
            new_x = np.where(bad_x, BASE_X, new_x)
            new_y = np.where(bad_y, BASE_Y, new_y)
            adjusted = int(np.count_nonzero(bad_x | bad_y))
        else:
            adjusted = 0
        out.append((new_x + new_y - BASE_X - BASE_Y, adjusted))
    return out


def series(keep_base):
    i = np.arange(1, 7, dtype=float)
    x, y = 340 + 3 * i, 3 + i / 4
    y[1] = np.nan
    x[4] = np.nan
    out = []
    for h in range(2):
        cx, cy = x[h::2], y[h::2]
        bad = np.isnan(cx) | np.isnan(cy)
        if keep_base:
            cx = np.where(np.isnan(cx), BASE_X, cx)
            cy = np.where(np.isnan(cy), BASE_Y, cy)
        out.append((cx + cy - BASE_X - BASE_Y, int(np.count_nonzero(bad)) if keep_base else 0))
    return out


def compare(name, row, values, adjusted):
    valid = values[~np.isnan(values)]
    nrep, n = len(values), len(valid)
    counts = [int(w) for w in row[2:6]]
    check(f"{name} NRep/N/NMiss/NAdjust", counts == [nrep, n, nrep - n, adjusted], f"{counts} vs {[nrep, n, nrep - n, adjusted]}")
    want = [valid.mean(), valid.std(ddof=1), valid.min(), valid.max()]
    got = [float(w) for w in row[6:10]]
    # best16. shows 15 or 16 significant digits.
    ok = all(abs(g - w) <= 1e-13 * max(1.0, abs(w)) for g, w in zip(got, want))
    check(f"{name} Mean/Std/Min/Max", ok, f"{got} vs {want}")


def main(path):
    with open(path) as f:
        text = f.read()
    lines = text.splitlines()
    cases = ((1, "historical, default", historical(True)), (2, "historical, ADJUSTMIS=BASE", historical(True)),
             (3, "historical, ADJUSTMIS=NONE", historical(False)), (4, "historical, NONE", historical(False)),
             (5, "series, ADJUSTMIS=BASE", series(True)), (6, "series, ADJUSTMIS=NONE", series(False)))
    for title in ("R1.SIMSTAT", "R2.SIMSTAT"):
        rows = {(int(w[0]), int(w[1])): w for w in printed_table(lines, title)}
        for number, name, horizons in cases:
            for k, (values, adjusted) in enumerate(horizons):
                compare(f"{title} {name}, horizon {k + 1}", rows[(number, k + 1)], values, adjusted)
    # Adjustments are reported for the analyses that keep base values, never for NONE.
    for name, reported in (("hdefault", True), ("hbase", True), ("sbase", True), ("hnone", False), ("hword", False),
                           ("snone", False)):
        said = f"598/2660 WARNING: Analysis {name} replaced" in text
        check(f"598/2660 for {name}: {reported}", said == reported)
    return checks.result()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "tests/e2e/simulation_missing_history.expected"))
