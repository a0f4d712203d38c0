"""What the optimisation reference scripts share: the numbers of an exported CSV file, the risk
factors of the run's own draws (SIMSTATE), the quantile of the first percentile definition, and
the optimal weights an OPTVALUE export holds per desk and target, and the OPTSUM rows with their
current measures checked."""
import math
import os

import numpy as np

from reference_check import check, close, csv_rows


def number(text):
    """A CSV number; None for an empty field or the missing value."""
    text = (text or "").strip()
    return None if text in ("", ".") else float(text)


def draws(scratch, analysis="sim"):
    """The draws of x1, x2 and x3 of one analysis in data/scratch/states.csv, one row per draw."""
    rows = [r for r in csv_rows(os.path.join(scratch, "states.csv")) if r["AnalysisName"].strip().lower() == analysis]
    return np.array([[float(r["x1"]), float(r["x2"]), float(r["x3"])] for r in rows])


def quantile(values, p):
    """The p-quantile of the first percentile definition: t = N p, the order statistics t and t + 1
    weighted by the fraction of t (1-based)."""
    v = np.sort(values)
    t = len(v) * p
    lo = math.floor(t + 1e-9)
    g = t - lo if t - lo > 1e-9 else 0.0
    i, j = max(min(lo, len(v)) - 1, 0), max(min(lo + 1, len(v)) - 1, 0)
    return (1 - g) * v[i] + g * v[j]


def optimal_weights(path, desks, k, analysis=None):
    """The weights of target k (0-based) in an OPTVALUE export, in the order of `desks`; only the
    rows of `analysis` when it is given."""
    by_desk = {}
    for row in csv_rows(path):
        if analysis is None or row["AnalysisName"].strip().lower() == analysis:
            by_desk.setdefault(row["desk"].strip(), []).append(number(row["OptWeight"]))
    return np.array([by_desk[d][k] for d in desks])


def optsum_rows(rows, current, seen):
    """Each OPTSUM row as (analysis name in lower case, its number among that analysis' rows, row),
    once its CurObjective and CurConstraint are checked against the book's current measures
    (`current`, by measure name); `seen` counts the rows of each analysis."""
    for row in rows:
        name = row["AnalysisName"].strip().lower()
        k = seen.setdefault(name, 0)
        seen[name] += 1
        objective, constraint = row["ObjectiveName"].strip(), row["ConstraintName"].strip()
        for column, measure in (("CurObjective", objective), ("CurConstraint", constraint)):
            got = number(row[column])
            check(got is not None and close(got, current[measure], 1e-9),
                  f"{name}: current {measure} {got} is the book's ({current[measure]:.12g})")
        yield name, k, row
