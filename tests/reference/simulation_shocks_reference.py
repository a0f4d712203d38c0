#!/usr/bin/env python3
"""Recomputes the SIMVALUE P/L of tests/e2e/simulation_shocks.expected from its SHOCKS rows, in
plain Python (standard library only). The factors x1, x2 are additive with covariance
[[0.04, 0.006], [0.006, 0.09]]; the Cholesky factor is pivoted on the row whose remaining diagonal
is the largest share of its own variance, the first on a tie (PIVOT, the default), so the i-th
normal of a horizon drives the i-th factor of that order. Over
horizons 1 and 3 the change of horizon h is sqrt(t_h - t_(h-1)) L z_h, added up over the
horizons; the P/L of the position 100 x1 - 50 x2 is 100 dx1 - 50 dx2. The second run draws
antithetic pairs: each even replication's normals are the odd one's negated, and so its P/L.
Run it with the expected file as its argument; it prints each value and fails when one is off."""
import math
import sys

from printed_tables import Checks, printed_table

COV = [[0.04, 0.006], [0.006, 0.09]]
HORIZONS = [1, 3]
WEIGHTS = [100.0, -50.0]


def pivoted_cholesky(a):
    """The order of the rows and the lower factor L of P A P' = L L'."""
    n = len(a)
    a = [row[:] for row in a]
    order = list(range(n))
    low = [[0.0] * n for _ in range(n)]
    for k in range(n):
        p = max(range(k, n),
                key=lambda i: (a[order[i]][order[i]] - sum(low[i][j] ** 2 for j in range(k))) / a[order[i]][order[i]])
        order[k], order[p] = order[p], order[k]
        low[k], low[p] = low[p], low[k]
        d = math.sqrt(a[order[k]][order[k]] - sum(low[k][j] ** 2 for j in range(k)))
        low[k][k] = d
        for i in range(k + 1, n):
            low[i][k] = (a[order[i]][order[k]] - sum(low[i][j] * low[k][j] for j in range(k))) / d
    return order, low


def check_run(checks, lines, run):
    """The P/L of every replication and horizon of run `run` (S1, S2) from its SHOCKS rows."""
    shocks = {}
    for replication, element, z in printed_table(lines, f"{run}.SHOCKS"):
        shocks.setdefault(int(replication), {})[int(element)] = float(z)
    values = {(int(h), int(r)): float(pl) for h, r, pl in printed_table(lines, f"{run}.SIMVALUE")}
    order, low = pivoted_cholesky(COV)
    n = len(COV)
    for replication, z in sorted(shocks.items()):
        change = [0.0] * n
        previous = 0
        for h, t in enumerate(HORIZONS):
            normals = [z[h * n + i + 1] for i in range(n)]
            step = math.sqrt(t - previous)
            previous = t
            for i in range(n):
                change[order[i]] += step * sum(low[i][j] * normals[j] for j in range(i + 1))
            want = sum(w * c for w, c in zip(WEIGHTS, change))
            got = values[(h + 1, replication)]
            checks.check(f"{run} replication {replication} horizon {h + 1}",
                         abs(got - want) <= 1e-12 * max(1.0, abs(want)), f"{got!r} vs {want!r}")
    return shocks


def main(path):
    with open(path) as f:
        lines = f.read().splitlines()
    checks = Checks()
    plain = check_run(checks, lines, "S1")
    pairs = check_run(checks, lines, "S2")
    for replication in range(1, len(pairs) + 1, 2):
        first, second = pairs[replication], pairs[replication + 1]
        checks.check(f"antithetic pair {replication}", all(abs(first[e] + second[e]) <= 1e-12 * max(1.0, abs(first[e]))
                                                           for e in first))
        checks.check(f"first of pair {replication} as the plain draw {(replication + 1) // 2}",
                     first == plain[(replication + 1) // 2])
    return checks.result()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "tests/e2e/simulation_shocks.expected"))
