"""What the optimisation reference scripts share: the numbers of an exported CSV file, the risk
factors of the run's own draws (SIMSTATE), the quantile of the first percentile definition, and
the optimal weights an OPTVALUE export holds per desk and target."""
import math
import os

import numpy as np

from reference_check import csv_rows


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
