#!/usr/bin/env python3
# The numpy peer of bench_peer_numpy_runs' Black-Scholes P/L surface, as an expert writes it: the
# book of European calls read from the benchmark's CSV file (InstID, strike, maturity, Holding),
# the base market from its market file (spot, rate, sigma), and the surface's grid of spot and
# volatility (the first factor's points outermost, as the P/L surface numbers its states); every
# state's value summed over the book, and its P/L against the base state, written to a CSV file.
#
# How it is computed: what depends on the call alone (the logarithm of the strike, the root of the
# maturity, the discounted strike times the holding) once per call, what depends on the state
# alone once per state; then the calls a chunk at a time, every state of the chunk's calls by
# broadcasting into two buffers made once, small enough to stay in the cache (CHUNK calls x the
# states), the normal distribution function in place, and each chunk's sums per state by a
# product with the holdings. The normal distribution function is scipy.special.ndtr, or without
# scipy 0.5 erfc(-x / sqrt 2) by the math module per value (slow; the output says which). The
# interpreter is started with the allocator's trim and map thresholds raised.
#
# Usage: peer_numpy_surface.py BOOK MARKET OUT SPOT_GRID SIGMA_GRID [share K N GO]
# A grid is "MIN:MAX:N" (points MIN + j (MAX - MIN) / (N - 1)). Whole: the clock runs from after
# the imports to the written result (reading both files included); prints "seconds", "began",
# "ended", "cpu_seconds" (the process's, same span), "normal", "numpy". With "share K N GO" it is
# one of N processes, this one the calls K * CALLS / N up to (K + 1) * CALLS / N of the file: it
# says "ready" once imported, waits for the file GO, and its clock (began, ended) covers finding
# and reading its rows, pricing them and writing its partial sums to OUT. Without numpy: "skip <why>".
import sys

sys.dont_write_bytecode = True   # no cache of the shared module beside the scripts
import peer_numpy_timing as timing  # noqa: E402

try:
    import numpy as np
except ImportError as missing:
    print("skip", missing)
    sys.exit(0)
try:
    from scipy.special import ndtr
    NORMAL = "scipy.special.ndtr"
except ImportError:
    import math

    _erfc = np.frompyfunc(math.erfc, 1, 1)

    def ndtr(x, out):
        np.multiply(x, -0.7071067811865476, out=out)
        out[...] = _erfc(out)
        np.multiply(out, 0.5, out=out)
        return out

    NORMAL = "0.5 erfc(-x / sqrt 2) by math.erfc per value (scipy is missing)"

CHUNK = 32   # calls a chunk: 32 x 1,001 states, two buffers of 256 KB


def grid(text):
    """The points of "MIN:MAX:N"."""
    low, high, count = text.split(":")
    low, high, count = float(low), float(high), int(count)
    return low + np.arange(count, dtype=np.float64) * ((high - low) / (count - 1))


def read_book(path, first=0, count=None):
    """strike, maturity and holding of `count` calls from the `first` of the file (all by default)."""
    rows = np.loadtxt(path, delimiter=",", skiprows=1 + first, max_rows=count, usecols=(1, 2, 3), ndmin=2)
    return rows[:, 0].copy(), rows[:, 1].copy(), rows[:, 2].copy()


def value_sums(strike, maturity, holding, spot, sigma, rate):
    """Sum over the calls of holding x call value, for each state (spot[s], sigma[s])."""
    log_strike = np.log(strike)[:, None]
    maturity_column = maturity[:, None]
    root = np.sqrt(maturity)[:, None]
    weighted_strike = holding * strike * np.exp(-rate * maturity)
    log_spot = np.log(spot)[None, :]
    drift = (rate + 0.5 * sigma * sigma)[None, :]
    vol = sigma[None, :]
    d1_buffer = np.empty((CHUNK, spot.size))
    d2_buffer = np.empty((CHUNK, spot.size))
    of_d1 = np.zeros(spot.size)
    of_d2 = np.zeros(spot.size)
    for first in range(0, strike.size, CHUNK):
        last = min(first + CHUNK, strike.size)
        d1, d2 = d1_buffer[:last - first], d2_buffer[:last - first]
        np.multiply(maturity_column[first:last], drift, out=d1)
        np.add(d1, log_spot, out=d1)
        np.subtract(d1, log_strike[first:last], out=d1)
        np.multiply(root[first:last], vol, out=d2)
        np.divide(d1, d2, out=d1)
        np.subtract(d1, d2, out=d2)
        ndtr(d1, out=d1)
        ndtr(d2, out=d2)
        of_d1 += holding[first:last] @ d1
        of_d2 += weighted_strike[first:last] @ d2
    return spot * of_d1 - of_d2


def surface(book, market, out, spot_grid, sigma_grid, first=0, count=None):
    """Reads the calls and the market, prices the surface and the base state, writes OUT."""
    strike, maturity, holding = read_book(book, first, count)
    base_spot, rate, base_sigma = np.loadtxt(market, delimiter=",", skiprows=1, usecols=(0, 1, 2))
    spots, sigmas = grid(spot_grid), grid(sigma_grid)
    # the base state first, then the surface's states, the second factor varying fastest
    spot = np.concatenate(([base_spot], np.repeat(spots, sigmas.size)))
    sigma = np.concatenate(([base_sigma], np.tile(sigmas, spots.size)))
    sums = value_sums(strike, maturity, holding, spot, sigma, rate)
    with open(out, "w") as f:
        f.write("spot,sigma,value,pl\n")
        for s in range(1, spot.size):
            f.write("%r,%r,%r,%r\n" % (float(spot[s]), float(sigma[s]), float(sums[s]), float(sums[s] - sums[0])))


def main():
    if len(sys.argv) < 6:
        sys.exit("usage: peer_numpy_surface.py BOOK MARKET OUT SPOT_GRID SIGMA_GRID [share K N GO]")
    book, market, out, spot_grid, sigma_grid = sys.argv[1:6]
    share = len(sys.argv) > 9 and sys.argv[6] == "share"

    def run():
        first, count = timing.share_of_file(book, int(sys.argv[7]), int(sys.argv[8])) if share else (0, None)
        surface(book, market, out, spot_grid, sigma_grid, first, count)

    timing.time_run(run, sys.argv[9] if share else None)
    print("normal", NORMAL)
    print("numpy", np.__version__)


if __name__ == "__main__":
    main()
