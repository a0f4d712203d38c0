#!/usr/bin/env python3
# The peer of bench_peer_numpy's dated bond book, as a numpy user would write it: 10,000 bonds,
# each with its own maturity (so no two share a flow date), paying an annual coupon back from
# maturity and the face at maturity, discounted continuously at the state's rate plus the bond's
# spread, under 1,000 parallel shifts of the rate. The book is made by the same formulas as the
# benchmark's (maturities on a grid of 1/1024 of a year, so that every flow time is exact).
#
# How it is computed: every flow of the book in one flat array (its time, and its amount already
# discounted at the bond's spread, which no state changes); then, a state at a time, the flows'
# discount factors at the state's rate and a sum per bond (np.add.reduceat), into buffers made
# once, which stay in the cache (110,000 flows: under a megabyte). The interpreter is started
# with the allocator's trim and map thresholds raised, so that no buffer goes back to the system
# between states.
#
# Prints "key value" lines (as peer_numpy_black_scholes.py): seconds, cpu_seconds, valuations,
# per_second, sum, sample I J X (state I, bond J), numpy; or "skip <why>". With the arguments
# "share K N GO" it is one of N processes pricing the book together, this one bonds K * BONDS / N
# up to (K + 1) * BONDS / N: "ready", then after GO exists "began", "ended", "repeats", "sum".
import sys

sys.dont_write_bytecode = True   # no cache of the shared module beside the scripts
import peer_numpy_timing as timing  # noqa: E402

try:
    import numpy as np
except ImportError as missing:
    print("skip", missing)
    sys.exit(0)

STATES = 1000
BONDS = 10000
REPEATS = 5
SAMPLES = 20
SHARE_REPEATS = 5


def rates(count):
    """The base rate 3% shifted in parallel from -0.5% to +0.5% in `count` states."""
    s = np.arange(count, dtype=np.float64)
    return 0.03 + (s - count // 2) * 1e-5


def bonds(first, last):
    """Maturity, coupon, spread and face of bonds first .. last - 1."""
    j = np.arange(first, last, dtype=np.int64)
    maturity = (512 + (j * 7919) % 19968).astype(np.float64) / 1024.0
    coupon = 1 + ((j * 104729) % 5000).astype(np.float64) / 1000.0
    spread = ((j * 31) % 200).astype(np.float64) / 100000.0
    face = np.full(j.size, 100.0)
    return maturity, coupon, spread, face


class Book:
    """The flows of a set of bonds in one flat array, and buffers for a state's factors."""

    def __init__(self, first, last):
        maturity, coupon, spread, face = bonds(first, last)
        fraction = maturity - np.floor(maturity)
        fraction[fraction <= 0] = 1
        counts = np.floor(maturity - fraction).astype(np.int64) + 1      # coupons
        counts[fraction > maturity] = 0
        bond = np.repeat(np.arange(maturity.size), counts + 1)            # coupons and the face
        starts = np.concatenate(([0], np.cumsum(counts + 1)[:-1]))
        k = np.arange(bond.size) - starts[bond]
        is_face = k == counts[bond]
        self.times = np.where(is_face, maturity[bond], fraction[bond] + k)
        amounts = np.where(is_face, face[bond], coupon[bond])
        self.weights = amounts * np.exp(-spread[bond] * self.times)
        self.minus_times = -self.times
        self.starts = starts
        self.factors = np.empty(self.times.size)
        self.bonds = maturity.size

    def price(self, r):
        """Values of every state of `r` (rows) and bond (columns)."""
        out = np.empty((r.size, self.bonds))
        for i in range(r.size):
            np.multiply(self.minus_times, r[i], out=self.factors)
            np.exp(self.factors, out=self.factors)
            np.multiply(self.factors, self.weights, out=self.factors)
            np.add.reduceat(self.factors, self.starts, out=out[i])
        return out


def main():
    r = rates(STATES)
    if len(sys.argv) > 4 and sys.argv[1] == "share":
        k, n = int(sys.argv[2]), int(sys.argv[3])
        book = Book(k * BONDS // n, (k + 1) * BONDS // n)
        timing.time_share(lambda: book.price(r), sys.argv[4], SHARE_REPEATS)
        return
    book = Book(0, BONDS)
    samples = [((k * 499 + 17) % STATES, (k * 3709 + 3) % BONDS) for k in range(SAMPLES)]
    timing.time_book(lambda: book.price(r), REPEATS, STATES * BONDS, samples, np.__version__)


if __name__ == "__main__":
    main()
