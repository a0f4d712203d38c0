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
#
# With "curve BOOK MARKET OUT RATE_GRID [share K N GO]" it is the peer of a whole run of
# bench_peer_numpy_runs: the bonds read from the benchmark's CSV file (InstID, maturity, coupon,
# spread, face, Holding), the base rate from its market file, and a P/L curve of parallel shifts
# of the rate ("MIN:MAX:N": the rate plus MIN + j (MAX - MIN) / (N - 1)); each state's value
# summed over the book (the flows' factors at the state's rate times their holding-weighted
# discounted amounts: one product, as only the sum is asked for), its P/L against the base
# written to OUT. The clock runs from after the imports to the written result, reading the files
# included ("seconds", "began", "ended", "cpu_seconds"); with "share" the process says "ready",
# waits for the file GO and prices the bonds K * BONDS / N up to (K + 1) * BONDS / N of the file.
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
    """The flows of a set of bonds in one flat array, and buffers for a state's factors. A flow's
    weight is its amount discounted at its bond's spread, times its bond's holding (1 without)."""

    def __init__(self, maturity, coupon, spread, face, holding=None):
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
        if holding is not None:
            self.weights *= holding[bond]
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

    def value_sums(self, r):
        """The book's value (every bond times its holding) in each state of `r`."""
        sums = np.empty(r.size)
        for i in range(r.size):
            np.multiply(self.minus_times, r[i], out=self.factors)
            np.exp(self.factors, out=self.factors)
            sums[i] = np.dot(self.factors, self.weights)
        return sums


def curve(book, market, out, rate_grid, first=0, count=None):
    """Reads the bonds and the base rate, prices the base and the curve's states, writes OUT."""
    rows = np.loadtxt(book, delimiter=",", skiprows=1 + first, max_rows=count, usecols=(1, 2, 3, 4, 5), ndmin=2)
    base = float(np.loadtxt(market, delimiter=",", skiprows=1, ndmin=1)[0])
    low, high, points = rate_grid.split(":")
    low, high, points = float(low), float(high), int(points)
    r = np.concatenate(([base], (base + low) + np.arange(points) * ((high - low) / (points - 1))))
    sums = Book(*(rows[:, c].copy() for c in range(5))).value_sums(r)
    with open(out, "w") as f:
        f.write("rate,value,pl\n")
        for s in range(1, r.size):
            f.write("%r,%r,%r\n" % (float(r[s]), float(sums[s]), float(sums[s] - sums[0])))


def curve_run(args):
    """The whole run of the curve; with "share K N GO" after BOOK MARKET OUT RATE_GRID, one share."""
    share = len(args) > 7 and args[4] == "share"

    def run():
        first, count = timing.share_of_file(args[0], int(args[5]), int(args[6])) if share else (0, None)
        curve(args[0], args[1], args[2], args[3], first, count)

    timing.time_run(run, args[7] if share else None)
    print("numpy", np.__version__)


def main():
    if len(sys.argv) > 5 and sys.argv[1] == "curve":
        curve_run(sys.argv[2:])
        return
    r = rates(STATES)
    if len(sys.argv) > 4 and sys.argv[1] == "share":
        k, n = int(sys.argv[2]), int(sys.argv[3])
        book = Book(*bonds(k * BONDS // n, (k + 1) * BONDS // n))
        timing.time_share(lambda: book.price(r), sys.argv[4], SHARE_REPEATS)
        return
    book = Book(*bonds(0, BONDS))
    samples = [((k * 499 + 17) % STATES, (k * 3709 + 3) % BONDS) for k in range(SAMPLES)]
    timing.time_book(lambda: book.price(r), REPEATS, STATES * BONDS, samples, np.__version__)


if __name__ == "__main__":
    main()
