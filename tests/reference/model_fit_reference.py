#!/usr/bin/env python3
"""Independent reference of the model fit test (tests/runtime/model_fit_test.cpp).

Builds the test's data with the same integer generator, fits the same equations with numpy
(least squares, generalised least squares over the stacked system, the closed-form restricted
least squares and the delta method) and writes the numbers the test compares to 1e-8 relative.
With --check it recomputes them and fails when the stored file differs, so the stored numbers
always come from this script.
"""
import math
import os
import sys


def fixed_blas_kernels():
    """numpy's OpenBLAS picks its kernels, and the order of their sums, by the processor it finds
    when it is loaded: the stored numbers then differ in the last place from one server to the
    next. The kernels every x86-64 processor with AVX2 and FMA runs are taken, as qor takes them."""
    if "OPENBLAS_CORETYPE" in os.environ:
        return
    try:
        with open("/proc/cpuinfo") as f:
            flags = next((line.split() for line in f if line.startswith("flags")), [])
    except OSError:
        return
    if "avx2" in flags and "fma" in flags:
        os.environ["OPENBLAS_CORETYPE"] = "Haswell"


fixed_blas_kernels()

import numpy as np  # noqa: E402  (after the kernels are fixed)

MASK = (1 << 64) - 1
OBSERVATIONS = 500


class Generator:
    """64-bit linear congruential generator; a normal variate is 12 uniforms less 6."""

    def __init__(self, seed):
        self.state = seed & MASK

    def uniform(self):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) & MASK
        return (self.state >> 11) * (2.0 ** -53)

    def normal(self):
        total = 0.0
        for _ in range(12):
            total += self.uniform()
        return total - 6.0


def history():
    g = Generator(20261212)
    r, s, w = [], [], []
    rate, log_s = 0.04, math.log(100.0)
    for t in range(OBSERVATIONS):
        z1, z2 = g.normal(), g.normal()
        if t > 0:
            rate = 0.01 + 0.75 * rate + 0.002 * z1
            log_s = log_s + 0.0004 + 0.01 * (0.5 * z1 + math.sqrt(0.75) * z2)
        r.append(rate)
        s.append(math.exp(log_s))
        w.append(1.0 + (t % 3))
    return np.array(r), np.array(s), np.array(w)


def simultaneous():
    """y1 = a + b y2 + f x1 + e1, y2 = c + g y1 + d x2 + e2, solved for y1 and y2."""
    gen = Generator(777)
    a, b, f, c, g, d = 1.0, 0.4, 0.8, -0.5, 0.3, 1.2
    y1, y2, x1, x2 = [], [], [], []
    for _ in range(OBSERVATIONS):
        z1, z2, z3, z4 = gen.normal(), gen.normal(), gen.normal(), gen.normal()
        u1 = 1.0 + 0.5 * z1
        u2 = 2.0 + 0.5 * z2
        e1 = 0.3 * z3
        e2 = 0.1 * z3 + 0.2 * z4
        left = a + f * u1 + e1
        right = c + d * u2 + e2
        det = 1.0 - b * g
        y1.append((left + b * right) / det)
        y2.append((right + g * left) / det)
        x1.append(u1)
        x2.append(u2)
    return np.array(y1), np.array(y2), np.array(x1), np.array(x2)


def concentrated_likelihood(theta, y1, y2, x1, x2):
    a, b, f, c, g, d = theta
    e = np.column_stack([y1 - a - b * y2 - f * x1, y2 - c - g * y1 - d * x2])
    n = len(y1)
    return -0.5 * n * math.log(np.linalg.det(e.T @ e / n)) + n * math.log(abs(1.0 - b * g))


def rows_of(name, values):
    return "%s %s" % (name, " ".join("%.17g" % v for v in np.ravel(values)))


def compute():
    r, s, w = history()
    y1 = r[1:]
    x1 = np.column_stack([np.ones(len(y1)), r[:-1]])
    d = np.log(s[1:]) - np.log(s[:-1])
    n = len(y1)
    out = []

    # least squares per equation
    b1, *_ = np.linalg.lstsq(x1, y1, rcond=None)
    e1 = y1 - x1 @ b1
    mu = d.mean()
    e2 = d - mu
    mse1 = e1 @ e1 / (n - 2)
    mse2 = e2 @ e2 / (n - 1)
    cov_ols = np.zeros((3, 3))
    cov_ols[:2, :2] = mse1 * np.linalg.inv(x1.T @ x1)
    cov_ols[2, 2] = mse2 / n
    out.append(rows_of("ols.estimates", [b1[0], b1[1], mu]))
    out.append(rows_of("ols.covariance", cov_ols))
    out.append(rows_of("ols.sse", [e1 @ e1, e2 @ e2]))
    out.append(rows_of("ols.rsquare", [1 - (e1 @ e1) / np.sum((y1 - y1.mean()) ** 2)]))

    # seemingly unrelated regression: residual covariance of the least-squares residuals (divisor
    # n), then generalised least squares over the stacked system
    e = np.column_stack([e1, e2])
    sigma = e.T @ e / n
    x = np.zeros((2 * n, 3))
    x[:n, :2] = x1
    x[n:, 2] = 1.0
    y = np.concatenate([y1, d])
    omega_inverse = np.kron(np.linalg.inv(sigma), np.eye(n))
    information = x.T @ omega_inverse @ x
    beta = np.linalg.solve(information, x.T @ omega_inverse @ y)
    xs, ys, d_rates = x, y, d   # kept for the likelihood's iterated form below
    cov_sur = np.linalg.inv(information)
    e_sur = np.column_stack([y1 - x1 @ beta[:2], d - beta[2]])
    innovation = e_sur.T @ e_sur / n
    log_likelihood = (-0.5 * n * (2 * (math.log(2 * math.pi) + 1) + math.log(np.linalg.det(innovation)))
                      - np.sum(np.log(s[1:])))
    out.append(rows_of("sur.estimates", beta))
    out.append(rows_of("sur.covariance", cov_sur))
    out.append(rows_of("sur.innovation", innovation))
    out.append(rows_of("sur.loglik", [log_likelihood]))

    # weighted least squares of the rate equation with weights 1 + t mod 3
    wt = w[1:]
    xw = x1 * np.sqrt(wt)[:, None]
    yw = y1 * np.sqrt(wt)
    bw, *_ = np.linalg.lstsq(xw, yw, rcond=None)
    ew = yw - xw @ bw
    cov_w = (ew @ ew / (n - 2)) * np.linalg.inv(xw.T @ xw)
    out.append(rows_of("wls.estimates", bw))
    out.append(rows_of("wls.covariance", cov_w))

    # restricted least squares with a + b = 0.78: b_r = b - C R'(R C R')^-1 (R b - q) with
    # C = (X'X)^-1; covariance s^2 (C - C R'(R C R')^-1 R C), s^2 the restricted fit's SSE over n - 2
    c = np.linalg.inv(x1.T @ x1)
    rr = np.array([[1.0, 1.0]])
    gap = rr @ b1 - 0.78
    middle = np.linalg.inv(rr @ c @ rr.T)
    br = b1 - (c @ rr.T @ middle @ gap).ravel()
    er = y1 - x1 @ br
    s2r = er @ er / (n - 2)
    cov_r = s2r * (c - c @ rr.T @ middle @ rr @ c)
    out.append(rows_of("restricted.estimates", br))
    out.append(rows_of("restricted.covariance", cov_r))

    # BOUNDS 0 <= b <= 0.7 binds at the upper bound: the estimates are those of least squares
    # restricted to b = 0.7 (a is the mean of y - 0.7 x) and b, held at its bound, has no error;
    # the covariance is the restricted one, s^2 (C - C R'(R C R')^-1 R C) with R = (0 1)
    rb = np.array([[0.0, 1.0]])
    a_bound = np.mean(y1 - 0.7 * x1[:, 1])
    eb = y1 - a_bound - 0.7 * x1[:, 1]
    s2b = eb @ eb / (n - 2)
    cov_b = s2b * (c - c @ rb.T @ np.linalg.inv(rb @ c @ rb.T) @ rb @ c)
    cov_b[1, :] = 0.0
    cov_b[:, 1] = 0.0
    out.append(rows_of("bounded.estimates", [a_bound, 0.7]))
    out.append(rows_of("bounded.covariance", cov_b))

    # seemingly unrelated regression under BOUNDS mu <= 0, which binds: both stages restricted to
    # mu = 0, so the first-stage residuals of the stock equation are the log returns themselves,
    # and the second stage is generalised least squares restricted to mu = 0
    sigma_b = np.column_stack([e1, d]).T @ np.column_stack([e1, d]) / n
    weights_b = np.kron(np.linalg.inv(sigma_b), np.eye(n))
    info_b = xs.T @ weights_b @ xs
    cinfo = np.linalg.inv(info_b)
    free = cinfo @ xs.T @ weights_b @ ys
    rmu = np.array([[0.0, 0.0, 1.0]])
    middle_b = np.linalg.inv(rmu @ cinfo @ rmu.T)
    beta_b = free - (cinfo @ rmu.T @ middle_b @ (rmu @ free)).ravel()
    cov_sb = cinfo - cinfo @ rmu.T @ middle_b @ rmu @ cinfo
    cov_sb[2, :] = 0.0
    cov_sb[:, 2] = 0.0
    out.append(rows_of("bounded_sur.estimates", beta_b))
    out.append(rows_of("bounded_sur.covariance", cov_sb))

    # RESTRICT a = 0.02*b**2, not linear in b: with a replaced the sum of squares is a quartic in b,
    # whose minimum is a root of the cubic sum (y - b x - c b^2)(x + 2 c b) = 0; the covariance is
    # the restricted one with the restriction's gradient R = (1, -2 c b) at the estimates
    cq = 0.02
    xr1 = x1[:, 1]
    cubic = [-2.0 * cq * cq * n, -3.0 * cq * np.sum(xr1), np.sum(2.0 * cq * y1 - xr1 * xr1), np.sum(y1 * xr1)]
    roots = [z.real for z in np.roots(cubic) if abs(z.imag) < 1e-12]
    sse_of = lambda bq: np.sum((y1 - cq * bq * bq - bq * xr1) ** 2)
    b_nl = min(roots, key=sse_of)
    # polish the root by Newton steps on the cubic
    for _ in range(5):
        b_nl -= np.polyval(cubic, b_nl) / np.polyval(np.polyder(cubic), b_nl)
    a_nl = cq * b_nl * b_nl
    s2n = sse_of(b_nl) / (n - 2)
    rn = np.array([[1.0, -2.0 * cq * b_nl]])
    cov_n = s2n * (c - c @ rn.T @ np.linalg.inv(rn @ c @ rn.T) @ rn @ c)
    out.append(rows_of("nonlinear_restricted.estimates", [a_nl, b_nl]))
    out.append(rows_of("nonlinear_restricted.covariance", cov_n))

    # nonlinear in its parameter: b = exp(lb); lb = log b, its error by the delta method, and
    # ESTIMATE 'half life' log(0.5)/lb with its delta-method error; TEST b = 0.75 (Wald)
    lb = math.log(b1[1])
    se_lb = math.sqrt(cov_ols[1, 1]) / b1[1]
    half_life = math.log(0.5) / lb
    se_half = abs(math.log(0.5) / lb ** 2) * se_lb
    wald = (b1[1] - 0.75) ** 2 / cov_ols[1, 1]
    out.append(rows_of("nls.estimates", [b1[0], lb]))
    out.append(rows_of("nls.errors", [math.sqrt(cov_ols[0, 0]), se_lb]))
    out.append(rows_of("nls.halflife", [half_life, se_half]))
    out.append(rows_of("ols.wald", [wald]))

    # two-stage least squares of the rate equation on the instrument r two steps back (and a
    # constant): b = (X'PX)^-1 X'Py, covariance s^2 (X'PX)^-1 with s^2 = e'e / (n - 2)
    y = r[2:]
    x = np.column_stack([np.ones(len(y)), r[1:-1]])
    z = np.column_stack([np.ones(len(y)), r[:-2]])
    projection = z @ np.linalg.solve(z.T @ z, z.T)
    xpx = x.T @ projection @ x
    b2 = np.linalg.solve(xpx, x.T @ projection @ y)
    e2s = y - x @ b2
    cov2 = (e2s @ e2s / (len(y) - 2)) * np.linalg.inv(xpx)
    out.append(rows_of("tsls.estimates", b2))
    out.append(rows_of("tsls.covariance", cov2))
    # under BOUNDS b <= 0.8, which binds: c minimises (z - c)' P (z - c) with z = y - 0.8 x; the
    # constant is an instrument, so P 1 = 1 and c is the mean of z; its variance s^2 / n with
    # s^2 = e'e / (n - 2)
    z_b = y - 0.8 * x[:, 1]
    c_b2 = z_b.mean()
    e_b2 = z_b - c_b2
    out.append(rows_of("tsls_bounded.estimates", [c_b2, 0.8]))
    out.append(rows_of("tsls_bounded.covariance", [(e_b2 @ e_b2 / (len(y) - 2)) / len(y), 0.0, 0.0, 0.0]))

    # full-information maximum likelihood of a just-identified simultaneous pair: the estimates are
    # those of indirect least squares (structure recovered from the reduced form's least squares);
    # their covariance the inverse negative curvature of the concentrated likelihood (second
    # differences here, so the test compares it to 1e-5)
    y1s, y2s, x1s, x2s = simultaneous()
    xr = np.column_stack([np.ones(OBSERVATIONS), x1s, x2s])
    p1, *_ = np.linalg.lstsq(xr, y1s, rcond=None)
    p2, *_ = np.linalg.lstsq(xr, y2s, rcond=None)
    b = p1[2] / p2[2]
    a = p1[0] - b * p2[0]
    f = p1[1] - b * p2[1]
    g = p2[1] / p1[1]
    c = p2[0] - g * p1[0]
    d = p2[2] - g * p1[2]
    theta = np.array([a, b, f, c, g, d])
    k = len(theta)
    hessian = np.zeros((k, k))
    steps = 1e-4 * (np.abs(theta) + 1e-2)
    for i in range(k):
        for j in range(k):
            def at(si, sj):
                t = theta.copy()
                t[i] += si * steps[i]
                t[j] += sj * steps[j]
                return concentrated_likelihood(t, y1s, y2s, x1s, x2s)
            hessian[i, j] = (at(1, 1) - at(1, -1) - at(-1, 1) + at(-1, -1)) / (4 * steps[i] * steps[j])
    out.append(rows_of("fiml.estimates", theta))
    out.append(rows_of("fiml.covariance", np.linalg.inv(-hessian)))
    e = np.column_stack([y1s - a - b * y2s - f * x1s, y2s - c - g * y1s - d * x2s])
    out.append(rows_of("fiml.innovation", e.T @ e / OBSERVATIONS))

    # for the rates block the log-Jacobian does not move with the parameters: the maximum is that
    # of seemingly unrelated regression iterated until the residual covariance settles
    beta_it = beta
    for _ in range(200):
        e_it = np.column_stack([y1 - x1 @ beta_it[:2], d_rates - beta_it[2]])
        sigma_it = e_it.T @ e_it / n
        weights = np.kron(np.linalg.inv(sigma_it), np.eye(n))
        beta_next = np.linalg.solve(xs.T @ weights @ xs, xs.T @ weights @ ys)
        if np.max(np.abs(beta_next - beta_it)) < 1e-15:
            beta_it = beta_next
            break
        beta_it = beta_next
    out.append(rows_of("fiml_rates.estimates", beta_it))

    # the same under BOUNDS mu <= 0, which binds: the maximum is that of iterated seemingly
    # unrelated regression restricted to mu = 0 (each round generalised least squares restricted
    # in closed form)
    r_mu = np.array([[0.0, 0.0, 1.0]])
    beta_b = np.array([beta_it[0], beta_it[1], 0.0])
    for _ in range(500):
        e_b = np.column_stack([y1 - x1 @ beta_b[:2], d_rates - beta_b[2]])
        weights = np.kron(np.linalg.inv(e_b.T @ e_b / n), np.eye(n))
        c_b = np.linalg.inv(xs.T @ weights @ xs)
        free_b = c_b @ xs.T @ weights @ ys
        beta_next = free_b - (c_b @ r_mu.T @ np.linalg.inv(r_mu @ c_b @ r_mu.T) @ (r_mu @ free_b)).ravel()
        if np.max(np.abs(beta_next - beta_b)) < 1e-16:
            beta_b = beta_next
            break
        beta_b = beta_next
    out.append(rows_of("fiml_rates_bounded.estimates", beta_b))
    return "\n".join(out) + "\n"


def main():
    path = sys.argv[-1]
    text = compute()
    if "--check" in sys.argv:
        with open(path) as f:
            stored = f.read()
        if stored != text:
            print("the stored reference numbers differ from this script's; rerun it without --check")
            return 1
        print("model fit reference numbers match")
        return 0
    with open(path, "w") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
