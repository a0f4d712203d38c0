#!/usr/bin/env python3
"""Checks the model simulation scenario's printed results against closed forms.

The model stored by the scenario is r_t = a + b r_{t-1} + e, log S_t = log S_{t-1} + mu + u with
innovation covariance [[srr, srs], [srs, sss]], started from r0 = 0.02 and S0 = 100. After h steps
r_h is normal with mean theta + (r0 - theta) b^h (theta = a / (1 - b)) and variance
srr (1 - b^(2h)) / (1 - b^2), and log S_h is normal with mean log S0 + mu h and variance sss h.
For each horizon (1, 5 and 20 steps) of R = 20000 replications:
- the means and variances of r and log S lie within 4 standard errors of these (s / sqrt(R) for a
  mean, s^2 sqrt(2 / (R - 1)) for a variance);
- each position's 5% VaR of P/L (the zero-coupon bond 100 exp(-5 r), the stock 10 S) and its
  potential exposure (the 95% quantile of its value) lie inside the band that the empirical
  quantile's binomial spread (4 standard deviations of the order statistic's level) maps to
  through the closed-form law;
- SIMSTAT is the same on one thread, on eight and from two analysis parts;
- MODCOV and MODCOV2 (one generation per model analysis) hold the stored innovation covariance;
- with COVDATA= the MODCOV holds the covariance of the data set 4_covdata.qor writes.
The estimates are those the model editor saved: 2_fit.qor lists the saved MODPARMS on the log
(PRINT), every number with all its digits.

7_exogenous.qor fits y_t = c + a y_{t-1} + g x_t under the bound a <= 0.55 on a history this script
generates again with the same arithmetic (the DATA step's congruential generator and Box-Muller);
the bound binds, so the estimates are least squares restricted to a = 0.55 (y_t - 0.55 y_{t-1}
regressed on 1 and x_t, in closed form), a has no error, and the covariance of c and g is
s^2 (X'X)^-1 of that regression with s^2 = SSE / (observations - 3). The simulation steps the
stored model with x = 0.012 (computed by a transformation) from y0 = 0.04: y_h is normal with
mean m + (y0 - m) a^h, m = (c + g x) / (1 - a), and variance s2 (1 - a^(2h)) / (1 - a^2).
Usage: model_simulation_reference.py 2_fit.expected 3_simulate.expected 4_covdata.expected
       [7_exogenous.expected]
"""
import math
import re
import sys
from statistics import NormalDist

R = 20000
STEPS = {1: 1, 2: 5, 3: 20}
R0, S0 = 0.02, 100.0
P = 0.05
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def print_section(text, name):
    """The lines of the printed data set `name`, up to the next data set."""
    lines = text.split("Data set " + name + "\n", 1)[1].split("\nData set ", 1)[0].splitlines()
    return [line for line in lines if line.strip()]


def saved_estimates(log):
    """The parameters and the packed innovation covariance of the MODPARMS listing on the log."""
    listing = log.split("Specification (MODPARMS)", 1)[1]
    parm = listing.split(" PARM L (", 1)[1].split(" EQUATIONS L (", 1)[0]
    values = dict(re.findall(r"^ +\d+ (\w+) N (\S+)$", parm, re.M))
    cov = listing.split(" COVARIANCE L (", 1)[1].split(" COVB L (", 1)[0]
    packed = [float(x) for x in re.findall(r"^ +\d+ \(no name\) N (\S+)$", cov, re.M)]
    return float(values["A"]), float(values["B"]), float(values["MU"]), packed


def exogenous_history():
    """The history of 7_exogenous.qor: y and x for t = 1 .. 300."""
    seed, y = 97531.0, 0.03
    ys, xs = [], []
    for t in range(1, 301):
        seed = math.fmod(69069 * seed + 1, 4294967296)
        u1 = (seed + 0.5) / 4294967296
        seed = math.fmod(69069 * seed + 1, 4294967296)
        u2 = (seed + 0.5) / 4294967296
        e = 0.002 * math.sqrt(-2 * math.log(u1)) * math.cos(6.283185307179586 * u2)
        x = 0.01 + 0.004 * math.sin(t / 7)
        y = 0.002 + 0.6 * y + 0.5 * x + e
        ys.append(y)
        xs.append(x)
    return ys, xs


def close(got, want, what, tolerance=1e-8):
    check(abs(got - want) <= tolerance * max(abs(want), 1e-300), f"{what}: {got} vs {want}")


def check_exogenous(text):
    log, printed = text.split("--- print\n", 1)
    listing = log.split("Specification (MODPARMS)", 1)[1]
    parm = listing.split(" PARM L (", 1)[1].split(" EQUATIONS L (", 1)[0]
    values = {k: float(v) for k, v in re.findall(r"^ +\d+ (\w+) N (\S+)$", parm, re.M)}
    sigma2 = float(re.search(r" COVARIANCE L \(1 items\)\n +1 \(no name\) N (\S+)", listing).group(1))
    covb = [float(v) for v in re.findall(r"^ +\d+ \(no name\) N (\S+)$",
                                          listing.split(" COVB L (", 1)[1].split(" NOBS ", 1)[0], re.M)]
    # least squares restricted to a = 0.55: z_t = y_t - 0.55 y_{t-1} on 1 and x_t
    ys, xs = exogenous_history()
    a = 0.55
    z = [ys[t] - a * ys[t - 1] for t in range(1, len(ys))]
    w = xs[1:]
    n = len(z)
    sw, sww = sum(w), sum(v * v for v in w)
    sz, swz = sum(z), sum(v * u for v, u in zip(w, z))
    det = n * sww - sw * sw
    c = (sww * sz - sw * swz) / det
    g = (n * swz - sw * sz) / det
    sse = sum((u - c - g * v) ** 2 for u, v in zip(z, w))
    s2 = sse / (n - 3)
    check(values.get("A") == a, f"A is {values.get('A')}, not its bound")
    close(values["C"], c, "restricted C")
    close(values["G"], g, "restricted G")
    close(sigma2, sse / n, "innovation variance")
    want_covb = [s2 * sww / det, 0.0, 0.0, -s2 * sw / det, 0.0, s2 * n / det]
    check(len(covb) == 6, f"COVB has {len(covb)} numbers")
    for i, (got, want) in enumerate(zip(covb, want_covb)):
        if want == 0.0:
            check(got == 0.0, f"COVB {i} of the bound parameter is {got}")
        else:
            close(got, want, f"COVB {i}")
    check("Exogenous variable z without data." in log, "no warning for z")
    check("598/2638 ERROR: The models could not be solved in replication 1, step 1." in log,
          "DRIFT was solved without data for z")
    # the moments of y with the estimates as stored and x as the transformation computes it
    y0, x = 0.04, 0.012
    m = (values["C"] + values["G"] * x) / (1 - a)
    steps = {1: 1, 2: 10}
    rows = print_section(printed, "WORK.YMOMENTS")[1:]
    check(len(rows) == 2, f"{len(rows)} horizons of y")
    for line in rows:
        time, count, mean, m2 = line.split()
        h = steps[int(time)]
        want_mean = m + (y0 - m) * a ** h
        want_var = sigma2 * (1 - a ** (2 * h)) / (1 - a * a)
        variance = float(m2) - (float(mean) - y0) ** 2
        check(int(count) == R, f"y h={h}: {count} states")
        check(abs(float(mean) - want_mean) <= 4 * math.sqrt(want_var / R), f"y h={h}: mean {mean} vs {want_mean}")
        check(abs(variance - want_var) <= 4 * want_var * math.sqrt(2 / (R - 1)),
              f"y h={h}: variance {variance} vs {want_var}")


def main():
    fit = open(sys.argv[1]).read().split("--- print\n", 1)[0]
    a, b, mu, packed = saved_estimates(fit)
    check(len(packed) == 3, f"the saved covariance has {len(packed)} numbers, not 3")
    srr, srs, sss = packed[:3]
    text = open(sys.argv[2]).read().split("--- print\n", 1)[1]
    theta = a / (1 - b)
    normal = NormalDist()

    def r_law(h):
        return theta + (R0 - theta) * b ** h, srr * (1 - b ** (2 * h)) / (1 - b * b)

    def ls_law(h):
        return math.log(S0) + mu * h, sss * h

    for line in print_section(text, "WORK.MOMENTS")[1:]:
        name, time, n, mean_r, m2_r, mean_ls, m2_ls = line.split()
        h = STEPS[int(time)]
        check(int(n) == R, f"{name} horizon {h}: {n} states")
        for label, mean, m2, centre, (m, v) in (("r", float(mean_r), float(m2_r), R0, r_law(h)),
                                                ("log S", float(mean_ls), float(m2_ls), math.log(S0), ls_law(h))):
            variance = m2 - (mean - centre) ** 2
            check(abs(mean - m) <= 4 * math.sqrt(v / R), f"{name} h={h}: mean of {label} {mean} vs {m}")
            check(abs(variance - v) <= 4 * v * math.sqrt(2 / (R - 1)),
                  f"{name} h={h}: variance of {label} {variance} vs {v}")

    # SIMSTAT: the instrument names, then the rows in the same order.
    rows = print_section(text, "T1.SIMSTAT")
    names = [line.strip() for line in rows[1:rows.index(next(l for l in rows if l.startswith("ResultName")))]]
    stats = rows[len(names) + 2:]
    check(len(names) == len(stats) == 18, "SIMSTAT has 18 rows")
    lo_p = P - 4 * math.sqrt(P * (1 - P) / R)
    hi_p = P + 4 * math.sqrt(P * (1 - P) / R)
    zero_base = 100 * math.exp(-5 * R0)
    for inst, line in zip(names, stats):
        parts = line.split()
        kind, time, n, var = parts[3], int(parts[-3]), int(parts[-2]), float(parts[-1])
        h = STEPS[time]
        mr, vr = r_law(h)
        ms, vs = ls_law(h)

        def stock_value(p):
            return 10 * math.exp(ms + math.sqrt(vs) * normal.inv_cdf(p))

        def zero_value(p):   # the p-quantile of the bond's value: r at its (1 - p)-quantile
            return 100 * math.exp(-5 * (mr + math.sqrt(vr) * normal.inv_cdf(1 - p)))

        if inst == "+":
            continue   # the book's total: no closed form of the sum of the two laws
        value = stock_value if inst == "STOCK" else zero_value
        base = 10 * S0 if inst == "STOCK" else zero_base
        if kind == "P/L":
            band = sorted((base - value(lo_p), base - value(hi_p)))
        else:   # Exposure: the upper tail of the value
            band = sorted((value(1 - lo_p), value(1 - hi_p)))
        check(n == R, f"{inst} {kind} h={h}: N {n}")
        check(band[0] <= var <= band[1], f"{inst} {kind} h={h}: VaR {var} outside {band}")

    for name in ("T1.MODCOV", "T1.MODCOV2"):
        rows = [line.split() for line in print_section(text, name)[1:]]
        check([row[0] for row in rows] == ["R", "S"], f"{name}: rows {rows}")
        cells = [float(x) for row in rows for x in row[1:]]
        # Printed with 11 or 12 digits: equal to the saved numbers up to that rounding.
        check(len(cells) == 4 and all(math.isclose(x, y, rel_tol=1e-10)
                                      for x, y in zip(cells, (srr, srs, srs, sss))),
              f"{name}: {cells} is not the stored covariance")

    for name in ("WORK.SAME_THREADS", "WORK.SAME_PARTS", "WORK.ALL_ROWS"):
        check(print_section(text, name)[1].split() == ["18"], f"{name} is not 18")

    covdata = open(sys.argv[3]).read().split("--- print\n", 1)[1]
    rows = [line.split() for line in print_section(covdata, "C1.MODCOV")[1:]]
    check(rows == [["R", "0.000004", "0.00001"], ["S", "0.00001", "0.0004"]], f"COVDATA's MODCOV: {rows}")

    if len(sys.argv) > 4:
        check_exogenous(open(sys.argv[4]).read())

    for failure in failures:
        print("FAIL:", failure)
    print("model simulation reference:", "ok" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
