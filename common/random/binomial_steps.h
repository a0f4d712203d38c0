// The steps shared by the binomial generators of the random streams and of the bootstrap: the
// set-up constants in a generator's cache, inversion from zero, and the normal approximation
// with rejection.
#pragma once
#include <cmath>
#include <cstdint>

// Set-up constants for binomial(n, p) in a generator's cache (the stream's and the bootstrap's
// records, which name their fields alike): mean, standard deviation, p0 = (1 - q)^n,
// r = q / (1 - q) and g = r (n + 1), where q is the smaller of p and 1 - p. Made only when the
// cache holds none yet or those of another n or p.
template <typename Cache>
void binomial_set_up(Cache* c, int32_t n, double p) {
    if (c->valid && p == c->p && n == c->n) return;
    const double q = p <= 0.5 ? p : 1.0 - p;
    c->p = p;
    c->n = n;
    c->mean = n * p;
    c->sd = std::sqrt(n * p * (1.0 - p));
    c->p0 = std::exp(n * std::log1p(-q));   // (1 - q)^n
    c->r = q < 1.0 ? q / (1.0 - q) : 0.0;
    c->g = c->r * (n + 1.0);
    c->valid = true;
}

// Inversion from zero: counts successes of the smaller of p and 1 - p for the uniform u, stopping
// when the cumulative probability passes u, reaches its cap, or a term falls below min_term.
inline double binomial_by_inversion(double u, double p0, double g, double r, int32_t n, double p,
                                    double min_term) {
    constexpr double kCap = 0.9999999999999999;
    int32_t k = 0;
    double f = p0, F = p0;
    while (u > F && F <= kCap && f >= min_term) {
        ++k;
        f *= g / k - r;
        F += f;
    }
    if (k > n) k = n;   // rounding can leave F(n) just below u: a count above n is no binomial value
    return p <= 0.5 ? k : static_cast<double>(n - k);
}

// The normal approximation (Box-Muller on two uniforms), rounded and redrawn outside [0, n].
template <typename Uniform>
double binomial_by_normal(double mean, double sd, int32_t n, Uniform uniform) {
    constexpr double kTwoPi = 6.283185307179586;
    for (;;) {
        double u1 = uniform();
        double u2 = uniform();
        double k = std::trunc(std::sqrt(-2.0 * std::log(u1)) * std::cos(kTwoPi * u2) * sd + mean + 0.5);
        if (k >= 0.0 && k <= n) return k;
    }
}
