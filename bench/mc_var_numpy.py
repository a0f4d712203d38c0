#!/usr/bin/python3
"""The reference of bench_mc_var: value at risk by covariance simulation, written as an expert
would with numpy and scipy, single-threaded and vectorised.

Reads from the directory given as the argument the files the benchmark wrote: spots.csv (one row
of 50 spot factors), cov.csv (their covariance, _NAME_ and _TYPE_ columns first) and options.csv
(InstID, k, und, strike, maturity, desk, book, Holding; the underlying by its number k). Draws
10,000 standard normal vectors, moves each spot multiplicatively by exp of its correlated shock
(L z, L the Cholesky factor), prices every European call by Black-Scholes in every draw, and
forms each cell's P/L: the total, each desk and each desk and book. Per cell: VaR and ES at
ALPHA 0.01 (interpolated inverted cdf), mean, standard deviation, skewness, kurtosis, minimum,
median, maximum and the ladder of 21 quantiles; written to numpy_simstat.csv in the same
directory.
"""
import csv
import sys

import numpy as np
from scipy import special, stats

DRAWS = 10000
SEED = 4711
ALPHA = 0.01
RATE, SIGMA = 0.03, 0.2
CHUNK_VALUES = 1 << 20
LADDER = [0, 0.005, 0.01, 0.025, 0.05, 0.1, 0.2, 0.25, 0.3, 0.4, 0.5, 0.6, 0.7, 0.75, 0.8, 0.9,
          0.95, 0.975, 0.99, 0.995, 1]


def read_rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(f))


def black_scholes(spot, strike, maturity):
    sq = np.sqrt(maturity)
    d1 = (np.log(spot / strike) + (RATE + 0.5 * SIGMA * SIGMA) * maturity) / (SIGMA * sq)
    return spot * special.ndtr(d1) - strike * np.exp(-RATE * maturity) * special.ndtr(d1 - SIGMA * sq)


def main(directory):
    spot_row = read_rows(f"{directory}/spots.csv")[0]
    names = list(spot_row)
    spots = np.array([float(spot_row[n]) for n in names])
    cov_rows = read_rows(f"{directory}/cov.csv")
    cov = np.array([[float(r[n]) for n in names] for r in cov_rows])
    options = read_rows(f"{directory}/options.csv")
    k = np.array([int(o["k"]) - 1 for o in options])
    strike = np.array([float(o["strike"]) for o in options])
    maturity = np.array([float(o["maturity"]) for o in options])
    holding = np.array([float(o["Holding"]) for o in options])

    z = np.random.default_rng(SEED).standard_normal((DRAWS, spots.size))
    moved = spots * np.exp(z @ np.linalg.cholesky(cov).T)               # draws x factors
    base = black_scholes(spots[k], strike, maturity)

    cells = {"Total": np.ones(len(options), dtype=bool)}
    for desk in sorted({o["desk"] for o in options}):
        cells[desk] = np.array([o["desk"] == desk for o in options])
        for book in sorted({o["book"] for o in options if o["desk"] == desk}):
            cells[f"{desk} {book}"] = np.array([o["desk"] == desk and o["book"] == book for o in options])
    membership = np.array(list(cells.values()), dtype=float).T           # options x cells

    # The draws in chunks of about CHUNK_VALUES valuations: a large book's draws x options
    # temporaries (each 800 MB at 10,000 x 10,000) would otherwise be written to memory and read
    # back by every operation of the formula.
    cell_pl = np.empty((DRAWS, membership.shape[1]))
    chunk = max(1, CHUNK_VALUES // len(options))
    for first in range(0, DRAWS, chunk):
        rows = slice(first, min(first + chunk, DRAWS))
        pl = (black_scholes(moved[rows, k], strike, maturity) - base) * holding  # draws x options
        cell_pl[rows] = pl @ membership                                            # draws x cells

    with open(f"{directory}/numpy_simstat.csv", "w", newline="") as f:
        out = csv.writer(f)
        out.writerow(["Cell", "VaR", "ES", "Mean", "Std", "Skewness", "Kurtosis", "Min", "Median", "Max"]
                     + [f"P_{p}" for p in LADDER])
        for c, name in enumerate(cells):
            x = cell_pl[:, c]
            q = np.quantile(x, ALPHA, method="interpolated_inverted_cdf")
            tail = x[x < q]
            ladder = np.quantile(x, LADDER, method="interpolated_inverted_cdf")
            out.writerow([name, -q, -tail.mean(), x.mean(), x.std(ddof=1), stats.skew(x, bias=False),
                          stats.kurtosis(x, bias=False), x.min(), np.median(x), x.max()] + list(ladder))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
