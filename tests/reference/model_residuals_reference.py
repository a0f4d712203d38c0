#!/usr/bin/env python3
"""Computes, from first principles, the extreme P/L values that empirical error-model draws of the
conformance book tests/conformance/books/model_rates.qor can reach (the ERRMOD/EMPIRICAL rows of
tests/conformance/keywords.tsv).

The book's 200 days of history are generated here as its data step does (the same congruential
seeds and Box-Muller pairs). The model RATES is r = a + b lag(r) and log(s) - log(lag(s)) = mu + e,
fitted by two-step seemingly unrelated regression: ordinary least squares per equation, the
residual covariance with the divisor n, then generalised least squares of the stacked system.
Empirical draws are rows of the fitted residuals (e_r, e_s): from today's r = 0.02 and s = 100 one
step gives r1 = a + b 0.02 + e_r and s1 = 100 exp(mu + e_s), and the book (a zero bond 100 exp(-5 r),
10 shares of s) has the P/L 100 exp(-5 r1) + 10 s1 - (100 exp(-0.1) + 1000). Of 2000 draws a given
row is missed with the chance (198/199)^2000 = 4e-5, so their lowest and highest P/L are those of
the rows that give them.
"""
import math
import os
import sys


def history():
    seed, r, s = 20261212, 0.02, 100.0
    rates, prices = [], []
    for _ in range(200):
        seed = (69069 * seed + 1) % 4294967296
        u1 = (seed + 0.5) / 4294967296
        seed = (69069 * seed + 1) % 4294967296
        u2 = (seed + 0.5) / 4294967296
        z1 = math.sqrt(-2 * math.log(u1)) * math.cos(6.283185307179586 * u2)
        z2 = math.sqrt(-2 * math.log(u1)) * math.sin(6.283185307179586 * u2)
        r = 0.0005 + 0.95 * r + 0.001 * z1
        s = s * math.exp(0.0002 + 0.01 * (0.3 * z1 + math.sqrt(0.91) * z2))
        rates.append(r)
        prices.append(s)
    return rates, prices


def solve(m, v):
    """Gaussian elimination with partial pivoting."""
    n = len(v)
    a = [row[:] + [v[i]] for i, row in enumerate(m)]
    for c in range(n):
        p = max(range(c, n), key=lambda k: abs(a[k][c]))
        a[c], a[p] = a[p], a[c]
        for k in range(c + 1, n):
            f = a[k][c] / a[c][c]
            for j in range(c, n + 1):
                a[k][j] -= f * a[c][j]
    x = [0.0] * n
    for c in reversed(range(n)):
        x[c] = (a[c][n] - sum(a[c][j] * x[j] for j in range(c + 1, n))) / a[c][c]
    return x


def fit(rates, prices):
    lag, now = rates[:-1], rates[1:]
    growth = [math.log(prices[i + 1]) - math.log(prices[i]) for i in range(len(lag))]
    n = len(now)
    # Ordinary least squares per equation.
    mx, my = sum(lag) / n, sum(now) / n
    b = sum((x - mx) * (y - my) for x, y in zip(lag, now)) / sum((x - mx) ** 2 for x in lag)
    a = my - b * mx
    mu = sum(growth) / n
    er = [y - a - b * x for x, y in zip(lag, now)]
    es = [g - mu for g in growth]
    s11 = sum(e * e for e in er) / n
    s22 = sum(e * e for e in es) / n
    s12 = sum(p * q for p, q in zip(er, es)) / n
    det = s11 * s22 - s12 * s12
    w11, w22, w12 = s22 / det, s11 / det, -s12 / det
    # Generalised least squares of the stacked system in (a, b, mu).
    m = [[0.0] * 3 for _ in range(3)]
    v = [0.0] * 3
    for x, y, g in zip(lag, now, growth):
        x1, x2 = [1.0, x, 0.0], [0.0, 0.0, 1.0]
        for i in range(3):
            for j in range(3):
                m[i][j] += w11 * x1[i] * x1[j] + w12 * (x1[i] * x2[j] + x2[i] * x1[j]) + w22 * x2[i] * x2[j]
            v[i] += w11 * x1[i] * y + w12 * (x1[i] * g + x2[i] * y) + w22 * x2[i] * g
    a, b, mu = solve(m, v)
    return a, b, mu, [y - a - b * x for x, y in zip(lag, now)], [g - mu for g in growth]


def main():
    a, b, mu, er, es = fit(*history())
    base = 100 * math.exp(-5 * 0.02) + 10 * 100
    pl = [100 * math.exp(-5 * (a + b * 0.02 + e1)) + 10 * 100 * math.exp(mu + e2) - base for e1, e2 in zip(er, es)]
    print(f"a = {a!r}, b = {b!r}, mu = {mu!r}")
    print(f"{len(pl)} residual rows: lowest P/L {min(pl)!r}, highest {max(pl)!r}")
    if "--check" in sys.argv:
        # The rows of the error models pin both extremes to nine decimals (their checks go on with
        # \d* or further digits): each must still stand in a row of the table.
        table = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "conformance", "keywords.tsv")
        with open(table, encoding="utf-8") as f:
            rows = [line for line in f if not line.startswith("#")]
        missing = []
        for value in (min(pl), max(pl)):
            whole, frac = repr(value).split(".")
            pattern = whole + "\\." + frac[:9]
            if not any(pattern in row for row in rows):
                missing.append(pattern)
        if missing:
            print("no row of keywords.tsv pins " + ", ".join(missing))
            sys.exit(1)


if __name__ == "__main__":
    main()
