#!/usr/bin/env python3
"""Checks tests/e2e/simulation_streams.expected: a covariance simulation of two factors over six
horizons draws 2 x 6 = 12 normals per replication, so SHOCKS holds, for each of the six
generators (analyses 1 to 6, generator codes 1 to 6) and each of the 4 replications, the element
numbers 1 to 12 once. Sobol's first point is 0.5 in every dimension (the first direction number of
every dimension is 1), whose normal quantile is 0. The antithetic generators (codes 4 and 6) give
draws 2 and 4 the normals of draws 1 and 3 negated (the quantile of 1 - u is minus that of u, up to
the rounding of 1 - u); the other generators give a fresh draw, so the pair neither mirrors nor
repeats. A second run writes the same rows. An unknown generator name is refused with 670/1167 and
its step ends with code 1. Standard library only; run it with the expected file as its argument."""
import sys

from printed_tables import Checks, printed_table

GENERATORS = range(1, 7)
REPLICATIONS = range(1, 5)
DIMENSION = 2 * 6
ANTITHETIC = {4, 6}

checks = Checks()
check = checks.check


def main(path):
    with open(path) as f:
        text = f.read()
    lines = text.splitlines()
    elements = {(int(w[0]), int(w[1])): [int(x) for x in w[2:]] for w in printed_table(lines, "WORK.ELEMENTS")}
    check("every generator and replication", sorted(elements) == [(g, r) for g in GENERATORS for r in REPLICATIONS])
    for key, row in elements.items():
        check(f"elements {key}", row == [DIMENSION, 1, DIMENSION, DIMENSION], str(row))
    for w in printed_table(lines, "WORK.PAIRS"):
        generator, first = int(w[0]), int(w[1])
        mirrored, apart = float(w[2]), float(w[3])
        if generator in ANTITHETIC:
            check(f"antithetic {generator} draws {first}, {first + 1}", mirrored <= 1e-12 and apart > 0.1, f"{mirrored} {apart}")
        else:
            check(f"fresh {generator} draws {first}, {first + 1}", mirrored > 0.1 and apart > 0.1, f"{mirrored} {apart}")
    n, largest = printed_table(lines, "WORK.SOBOL")[0]
    check("Sobol first point", int(n) == DIMENSION and float(largest) == 0.0, f"{n} {largest}")
    check("second run", printed_table(lines, "WORK.RERUN")[0] == ["0"])
    check("unknown generator refused", "670/1167 ERROR: The random-number generator Halton is not known" in text)
    check("its step fails", "ERROR: The step PROC ZOZU that starts on line 58 ended with code 1." in text)
    return checks.result()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "tests/e2e/simulation_streams.expected"))
