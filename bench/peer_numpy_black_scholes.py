#!/usr/bin/env python3
# The peer of bench_peer_numpy: the same book (10,000 market states x 100 European calls, priced
# by Black-Scholes) as a vectorised numpy script prices it, timed on one thread. With the argument
# "bond" the book is 100 bonds of 20 flows each (coupon 1 + 0.05 j every half year, face 100 at
# ten years, discounted continuously at the state's rate), as the benchmark's bond method.
#
# The states and options are made by the same formulas as the benchmark's, so that both price the
# same numbers. The normal distribution function is scipy.special.ndtr, the compiled routine a
# numpy user calls for it (numpy itself has no erf). Prints "key value" lines for the benchmark:
#   seconds S          best of the timed repeats, for the whole book
#   cpu_seconds C      the least processor time of the thread in a repeat (waits for a core excluded)
#   valuations N       states x options
#   per_second R       valuations per second
#   sum X              sum of all values (repr: every digit)
#   sample I J X       the value of state I, option J (repr)
# or a single line "skip <why>" (exit code 0) when numpy or scipy is not installed.
#
# With the arguments "share K N GO" it is one of N processes that price the Black-Scholes book
# together, this one states K * STATES / N up to (K + 1) * STATES / N: it prepares its share and
# prices it once, prints "ready", waits until the file GO exists (the benchmark makes it once
# every process is ready), prices its share SHARE_REPEATS times and prints
#   began T0, ended T1  the monotonic clock (the system's, as the benchmark's) around the repeats
#   sum X               sum of its share's values
import sys

sys.dont_write_bytecode = True   # no cache of the shared module beside the scripts
import peer_numpy_timing as timing  # noqa: E402

try:
    import numpy as np
    from scipy.special import ndtr
except ImportError as missing:
    print("skip", missing)
    sys.exit(0)

STATES = 10000
OPTIONS = 100
REPEATS = 7
SAMPLES = 20
SHARE_REPEATS = 20


def market_states(count):
    """spot, rate and vol of states 0 .. count - 1, each a column (count x 1)."""
    i = np.arange(count, dtype=np.int64)
    u = ((i * 7919) % 1000).astype(np.float64) / 1000.0
    v = ((i * 104729) % 997).astype(np.float64) / 997.0
    spot = 80 + 40 * u
    rate = 0.01 + 0.04 * v
    vol = 0.1 + 0.3 * u * v
    return spot[:, None], rate[:, None], vol[:, None]


def options(count):
    """strike and maturity of options 0 .. count - 1, each a row (count,)."""
    j = np.arange(count, dtype=np.float64)
    return 70 + 0.6 * j, 0.25 + 0.05 * j


def black_scholes(spot, rate, vol, strike, maturity):
    """Call values of every state (rows) and option (columns), by broadcasting."""
    sq = np.sqrt(maturity)
    d1 = (np.log(spot / strike) + (rate + 0.5 * vol * vol) * maturity) / (vol * sq)
    d2 = d1 - vol * sq
    return spot * ndtr(d1) - strike * np.exp(-rate * maturity) * ndtr(d2)


def bonds(rate, coupon):
    """Bond values of every state (rows) and bond (columns): the 20 flows' discount factors once
    per state, then one matrix product with the flows."""
    times = 0.5 * np.arange(1, 21, dtype=np.float64)
    discount = np.exp(-rate * times)                 # states x 20
    flows = np.broadcast_to(coupon, (20, coupon.size))
    return discount @ flows + 100 * np.exp(-rate * 10)


def price_share(k, n, go):
    """One of n processes: states k * STATES / n up to (k + 1) * STATES / n, timed once `go` exists."""
    spot, rate, vol = (column[k * STATES // n:(k + 1) * STATES // n] for column in market_states(STATES))
    strike, maturity = options(OPTIONS)
    timing.time_share(lambda: black_scholes(spot, rate, vol, strike, maturity), go, SHARE_REPEATS)


def main():
    if len(sys.argv) > 4 and sys.argv[1] == "share":
        price_share(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])
        return
    spot, rate, vol = market_states(STATES)
    strike, maturity = options(OPTIONS)
    if len(sys.argv) > 1 and sys.argv[1] == "bond":
        coupon = 1 + 0.05 * np.arange(OPTIONS, dtype=np.float64)
        book = lambda: bonds(rate, coupon)  # noqa: E731
    else:
        book = lambda: black_scholes(spot, rate, vol, strike, maturity)  # noqa: E731
    samples = [((k * 4999 + 17) % STATES, (k * 37 + 3) % OPTIONS) for k in range(SAMPLES)]
    timing.time_book(book, REPEATS, STATES * OPTIONS, samples, np.__version__)


if __name__ == "__main__":
    main()
