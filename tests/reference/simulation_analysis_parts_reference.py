#!/usr/bin/env python3
"""Runs tests/e2e/simulation_analysis_parts.qor through qor in a fresh directory and checks, in
plain Python (standard library only), that each analysis part's own SIMSTAT, SIMDENS and
quintile classes are those of the replications the part priced.

The whole run's SIMVALUE gives every replication's P/L per cell (desk A, desk B, the total).
Part p of 3 prices replications 40 (p - 1) + 1 .. 40 p. From those 40 values alone:
- SIMSTAT: NRep 40, N 40, NMiss 0, mean and standard deviation (divisor n - 1: VARDEF 2, the
  default), skewness, kurtosis, minimum, median, maximum, VaR and ES at ALPHA 0.05 (interpolated
  inverted cdf, the default);
- SIMVALUE: each row's quintile class, from the cut points at 0.2, 0.4, 0.6 and 0.8;
- SIMDENS: the grid starts 3 bandwidths below the minimum (normal kernel, bandwidth
  0.5 IQR / n^0.2: BANDWIDTH 0.5, the default), and the density at each grid point is the plain
  kernel sum (1 / (n h)) sum phi((x - x_i) / h), to 5% of its peak (the engine bins the values
  on the 32-point grid).
Counting the other parts' 80 slots as zero losses would move every one of these.

Usage: simulation_analysis_parts_reference.py QOR E2E_DIR"""
import math
import os
import sys

from reference_check import check, checked_run, close, csv_rows
from simulation_reference import kernel_bandwidth, moments, quantile

PARTS = 3
REPLICATIONS = 120
ALPHA = 0.05


def cell(row):
    """The cell of a row: its desk, or the total ("+")."""
    return row["desk"].strip()


def expected_stats(x):
    s = sorted(x)
    mean, std, skewness, kurtosis = moments(s, 2)
    q = quantile(s, ALPHA, 1)
    tail = [v for v in s if v < q]
    return {"N": len(s), "Mean": mean, "Std": std, "Skewness": skewness, "Kurtosis": kurtosis, "Min": s[0],
            "Median": quantile(s, 0.5, 1), "Max": s[-1], "VaR": -q, "ES": -sum(tail) / len(tail)}


def quintile_class(value, cuts):
    return 1 + sum(1 for c in cuts if not c > value)


def check_part(out, part, whole_pl):
    first = (part - 1) * REPLICATIONS // PARTS + 1
    last = part * REPLICATIONS // PARTS
    own = {c: [pl for (cc, r), pl in whole_pl.items() if cc == c and first <= r <= last]
           for c in {c for c, _ in whole_pl}}
    for row in csv_rows(os.path.join(out, f"part{part}_simstat.csv")):
        c = cell(row)
        want = expected_stats(own[c])
        check(int(float(row["NRep"])) == last - first + 1 and int(float(row["NMiss"])) == 0,
              f"part {part} cell {c}: NRep {row['NRep']}, NMiss {row['NMiss']} (its {last - first + 1} replications)")
        for name, value in want.items():
            check(close(float(row[name]), value, 1e-10),
                  f"part {part} cell {c}: {name} {row[name]} vs {value!r} from replications {first}-{last}")

    for row in csv_rows(os.path.join(out, f"part{part}_simvalue.csv")):
        c = cell(row)
        s = sorted(own[c])
        cuts = [quantile(s, p, 1) for p in (0.2, 0.4, 0.6, 0.8)]
        got = int(float(row["Quintile"]))
        want = quintile_class(float(row["PL"]), cuts)
        if got != want:
            check(False, f"part {part} cell {c} replication {row['SimulationReplication']}: quintile {got} vs {want}")
    check(True, f"part {part}: every SIMVALUE row's quintile class follows the part's own cut points")

    by_cell = {}
    for row in csv_rows(os.path.join(out, f"part{part}_simdens.csv")):
        by_cell.setdefault(cell(row), []).append((float(row["Profit"]), float(row["PDF"])))
    for c, points in by_cell.items():
        s = sorted(own[c])
        n = len(s)
        h = kernel_bandwidth(s)
        check(close(points[0][0], s[0] - 3 * h, 1e-9),
              f"part {part} cell {c}: the density grid starts at {points[0][0]!r}, 3 bandwidths below the minimum "
              f"{s[0] - 3 * h!r}")
        direct = [sum(math.exp(-0.5 * ((x - v) / h) ** 2) for v in s) / (n * h * math.sqrt(2 * math.pi))
                  for x, _ in points]
        peak = max(direct)
        worst = max(abs(f - d) for (_, f), d in zip(points, direct))
        check(worst <= 0.05 * peak, f"part {part} cell {c}: density within {worst / peak:.4f} of its peak "
              f"of the kernel sum over its own {n} values")


def check_run(code, work):
    check(code == 0, f"qor ended with code {code}")
    out = os.path.join(work, "data", "scratch")
    whole_pl = {(cell(r), int(float(r["SimulationReplication"]))): float(r["PL"])
                for r in csv_rows(os.path.join(out, "whole_simvalue.csv"))}
    check(len(whole_pl) == 3 * REPLICATIONS, f"{len(whole_pl)} SIMVALUE rows of the whole run")
    for part in range(1, PARTS + 1):
        check_part(out, part, whole_pl)


def main(qor, e2e):
    return checked_run(qor, e2e, "simulation_analysis_parts.qor", check_run)

if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
