"""The standard normal distribution and the Black-Scholes call, written from their closed forms for
the reference scripts."""
import math


def norm_cdf(x):
    return 0.5 * (1.0 + math.erf(x / math.sqrt(2.0)))


def norm_pdf(x):
    return math.exp(-0.5 * x * x) / math.sqrt(2.0 * math.pi)


def d1(spot, strike, maturity, rate, vol):
    return (math.log(spot / strike) + (rate + 0.5 * vol * vol) * maturity) / (vol * math.sqrt(maturity))


def call(spot, strike, maturity, rate, vol):
    d = d1(spot, strike, maturity, rate, vol)
    return spot * norm_cdf(d) - strike * math.exp(-rate * maturity) * norm_cdf(d - vol * math.sqrt(maturity))
