// The standard normal law written once for every width: distribution function (Cody's rational
// approximations of erf and erfc), density and quantile (Wichura's AS 241, Newton steps on
// ln Phi in the far tail). Each routine takes an operations type `Ops` with a value type of one
// number or of several lanes; a branch is computed for all lanes when any lane takes it and each
// lane's result chosen by masked selects, so each lane goes through exactly the same IEEE
// operations on the same operands as the one-number form and both give the same bits. Compiled
// without contraction: a fused multiply-add happens only where `Ops::fma` is written.
//
// Ops provides: V (the value type), splat(c), exp(v), log(v), sqrt(v), fabs(v), fma(a, b, c),
// select(m, a, b), any(m) and all(m) over the masks that the comparisons of V give.
#pragma once

namespace qor::math::lanes {

inline constexpr double kOneOverSqrtPi = 0.5641895835477563;
inline constexpr double kInvSqrt2 = 0.7071067811865476;
inline constexpr double kExpFloor = -708.3964185;
inline constexpr double kErfcZeroBeyond = 1003.7843389118009;

// Cody's coefficients: erf near 0 (A/B), erfc up to 4 (C/D), the asymptotic term beyond (P/Q).
inline constexpr double kA[5] = {3.16112374387056560e00, 1.13864154151050156e02, 3.77485237685302021e02,
                                 3.20937758913846947e03, 1.85777706184603153e-1};
inline constexpr double kB[4] = {2.36012909523441209e01, 2.44024637934444173e02, 1.28261652607737228e03,
                                 2.84423683343917062e03};
inline constexpr double kC[9] = {5.64188496988670089e-1, 8.88314979438837594e00, 6.61191906371416295e01,
                                 2.98635138197400131e02, 8.81952221241769090e02, 1.71204761263407058e03,
                                 2.05107837782607147e03, 1.23033935479799725e03, 2.15311535474403846e-8};
inline constexpr double kD[8] = {1.57449261107098347e01, 1.17693950891312499e02, 5.37181101862009858e02,
                                 1.62138957456669019e03, 3.29079923573345963e03, 4.36261909014324716e03,
                                 3.43936767414372164e03, 1.23033935480374942e03};
inline constexpr double kP[6] = {3.05326634961232344e-1, 3.60344899949804439e-1, 1.25781726111229246e-1,
                                 1.60837851487422766e-2, 6.58749161529837803e-4, 1.63153871373020978e-2};
inline constexpr double kQ[5] = {2.56852019228982242e00, 1.87295284992346725e00, 5.27905102951428412e-1,
                                 6.05183413124413191e-2, 2.33520497626869185e-3};

// Wichura's AS 241: the centre (|p - 1/2| <= 0.425), the near tail (r <= 5) and the far tail.
inline constexpr double kCentralNum[8] = {3.3871328727963666080e0,  1.3314166789178437745e+2,
                                          1.9715909503065514427e+3, 1.3731693765509461125e+4,
                                          4.5921953931549871457e+4, 6.7265770927008700853e+4,
                                          3.3430575583588128105e+4, 2.5090809287301226727e+3};
inline constexpr double kCentralDen[8] = {1.0,
                                          4.2313330701600911252e+1, 6.8718700749205790830e+2,
                                          5.3941960214247511077e+3, 2.1213794301586595867e+4,
                                          3.9307895800092710610e+4, 2.8729085735721942674e+4,
                                          5.2264952788528545610e+3};
inline constexpr double kNearNum[8] = {1.42343711074968357734e0, 4.63033784615654529590e0,
                                       5.76949722146069140550e0, 3.64784832476320460504e0,
                                       1.27045825245236838258e0, 2.41780725177450611770e-1,
                                       2.27238449892691845833e-2, 7.74545014278341407640e-4};
inline constexpr double kNearDen[8] = {1.0,
                                       2.05319162663775882187e0, 1.67638483018380384940e0,
                                       6.89767334985100004550e-1, 1.48103976427480074590e-1,
                                       1.51986665636164571966e-2, 5.47593808499534494600e-4,
                                       1.05075007164441684324e-9};
inline constexpr double kFarNum[8] = {6.65790464350110377720e0, 5.46378491116411436990e0,
                                      1.78482653991729133580e0, 2.96560571828504891230e-1,
                                      2.65321895265761230930e-2, 1.24266094738807843860e-3,
                                      2.71155556874348757815e-5, 2.01033439929228813265e-7};
inline constexpr double kFarDen[8] = {1.0,
                                      5.99832206555887937690e-1, 1.36929880922735805310e-1,
                                      1.48753612908506148525e-2, 7.86869131145613259100e-4,
                                      1.84631831751005468180e-5, 1.42151175831644588870e-7,
                                      2.04426310338993978564e-15};

// Below this probability the quantile comes from Newton steps on ln Phi.
inline constexpr double kDeepTail = 1e-16;
// The lowest quantile: -sqrt(-2 ln(smallest normal double)); denormal probabilities are held at
// it so that the quantile never decreases as p grows.
inline constexpr double kLowestSquare = 1416.792837;
// ln sqrt(2 pi)
inline constexpr double kLnSqrt2Pi = 0.9189385332046728;
inline constexpr double kOneOverSqrt2Pi = 0.398942280401432677939946059934381868;
// The host's ordinary missing value '.' (host/missing.h): what a missing argument gives.
inline constexpr double kMissing = __builtin_bit_cast(double, 0xFFFF000000000000ULL);
// The logarithm of a negative number: one NaN for every width (SLEEF's widths differ in the
// sign and payload of theirs, and in whether a NaN argument passes through: here it does).
inline constexpr double kLogOfNegative = __builtin_bit_cast(double, 0x7FF8000000000000ULL);

template <class Ops>
typename Ops::V polynomial(const double* c, int degree, typename Ops::V x) {
    typename Ops::V s = Ops::splat(c[degree]);
    for (int i = degree - 1; i >= 0; --i) s = s * x + c[i];
    return s;
}

// exp(-y^2) with y^2 split into its rounded value and the rounding error, so the far tail keeps
// full relative accuracy (a plain exp(-y*y) loses y^2 ulps).
template <class Ops>
typename Ops::V exp_minus_square(typename Ops::V y) {
    typename Ops::V sq = y * y;
    typename Ops::V err = Ops::fma(y, y, -sq);
    return Ops::exp(-sq) * (1.0 - err);
}

// A branch of Phi ends in numerator / denominator: the two are returned, and the caller divides.
template <class Ops>
struct Quotient {
    typename Ops::V numerator, denominator;
};

// Cody's three branches of y = |x| / sqrt 2, each as the one-number form computes it. They are
// inlined by force: a branch left out of line passes its vectors through memory.
//
// The pair of sums every branch divides, over t: num = c[n+1] t and den = t, then n times
// num = (num + c[i]) t and den = (den + d[i]) t; returned as num + c[n] and den + d[n].
template <class Ops>
[[gnu::always_inline]] inline Quotient<Ops> cody_sums(const double* c, const double* d, int n, typename Ops::V t) {
    using V = typename Ops::V;
    V num = c[n + 1] * t;
    V den = t;
    // in full: GCC leaves these few turns a loop, which cost the lanes 3-6%
#pragma GCC unroll 8
    for (int i = 0; i < n; ++i) {
        num = (num + c[i]) * t;
        den = (den + d[i]) * t;
    }
    return {num + c[n], den + d[n]};
}

// erf(y) = y (num + A3) / (den + B3) for y <= 0.46875, the sums over y^2.
template <class Ops>
[[gnu::always_inline]] inline Quotient<Ops> erf_near_zero(typename Ops::V y) {
    Quotient<Ops> sums = cody_sums<Ops>(kA, kB, 3, Ops::select(y > 4.2e-16, y * y, Ops::splat(0.0)));
    return {y * sums.numerator, sums.denominator};
}

// erfc(y) = exp(-y^2) (cnum + C7) / (cden + D7) for 0.46875 < y <= 4, the sums over y without
// the factor exp(-y^2), which the caller multiplies into the numerator.
template <class Ops>
[[gnu::always_inline]] inline Quotient<Ops> erfc_middle_sums(typename Ops::V y) {
    return cody_sums<Ops>(kC, kD, 7, y);
}

// Beyond y = 4, erfc(y) = exp(-y^2) / y (1 / sqrt pi - r): r = z (pnum + P4) / (pden + Q4),
// the sums over z = 1 / y^2, is the asymptotic series' correction term.
template <class Ops>
[[gnu::always_inline]] inline Quotient<Ops> erfc_far_correction(typename Ops::V y) {
    typename Ops::V z = 1.0 / (y * y);
    Quotient<Ops> sums = cody_sums<Ops>(kP, kQ, 4, z);
    return {z * sums.numerator, sums.denominator};
}

// Phi(x) = erfc(-x / sqrt 2) / 2; a missing value or any NaN gives the missing value. A branch is
// computed when any lane takes it (for one number: when it does), and each lane takes its own
// branch's result.
//
// Each branch's quotient is written `a * b / c`, which C++ reads as (a * b) / c: a numerator and
// a denominator. Where the lanes take different branches, each lane's numerator and denominator
// are chosen from its own branch (the selects are exact) and all lanes share one division, so a
// group that mixes the three branches divides once where it would divide once per branch, and
// each lane still divides the same two numbers as the one-number form (this template over one
// number, which takes only its own branch's): the bits are the same. The far branch's 1 / y^2 and
// exp(-y^2) / y are divisions of their own, made only when a lane is far.
template <class Ops>
typename Ops::V normal_cdf(typename Ops::V x) {
    using V = typename Ops::V;
    V y = Ops::fabs(x * kInvSqrt2);
    auto lower = x <= 0.0;
    auto near_zero = y <= 0.46875;
    V result;
    if (Ops::all(near_zero)) {   // within 0.66 of the mean: one branch and no exponential
        Quotient<Ops> q = erf_near_zero<Ops>(y);
        V erf_small = q.numerator / q.denominator;
        result = Ops::select(lower, 0.5 * (1.0 - erf_small), 0.5 * (erf_small + 1.0));
    } else {
        // the exponential first, while few numbers are alive across its call
        V tail_factor = exp_minus_square<Ops>(y);
        auto middle = (y > 0.46875) & (y <= 4.0);
        auto far = y > 4.0;   // a NaN takes no branch: its result is the missing value
        Quotient<Ops> q = {Ops::splat(0.0), Ops::splat(1.0)};
        if (Ops::any(near_zero)) q = erf_near_zero<Ops>(y);
        if (Ops::any(middle)) {
            Quotient<Ops> sums = erfc_middle_sums<Ops>(y);
            q.numerator = Ops::select(middle, tail_factor * sums.numerator, q.numerator);
            q.denominator = Ops::select(middle, sums.denominator, q.denominator);
        }
        if (Ops::any(far)) {
            Quotient<Ops> correction = erfc_far_correction<Ops>(y);
            q.numerator = Ops::select(far, correction.numerator, q.numerator);
            q.denominator = Ops::select(far, correction.denominator, q.denominator);
        }
        V quotient = q.numerator / q.denominator;   // erf near zero, erfc in the middle, r beyond
        V v = quotient;
        if (Ops::any(far)) {
            V tail = Ops::select(-y * y < kExpFloor, Ops::splat(0.0), tail_factor / y * (kOneOverSqrtPi - quotient));
            v = Ops::select(far, Ops::select(y <= kErfcZeroBeyond, tail, Ops::splat(0.0)), v);
        }
        result = Ops::select(lower, 0.5 * v, 0.5 * (((0.5 - v) + 0.5) + 1.0));
        if (Ops::any(near_zero)) {
            V small = Ops::select(lower, 0.5 * (1.0 - quotient), 0.5 * (quotient + 1.0));
            result = Ops::select(near_zero, small, result);
        }
    }
    return Ops::select(x != x, Ops::splat(kMissing), result);
}

// phi(x), kept to full relative accuracy in the tails by carrying the rounding error of x^2
// into the exponential; NaN passes through unchanged.
template <class Ops>
typename Ops::V normal_density(typename Ops::V x) {
    using V = typename Ops::V;
    V sq = x * x;
    V err = Ops::fma(x, x, -sq);
    V value = kOneOverSqrt2Pi * Ops::exp(-0.5 * sq) * (1.0 - 0.5 * err);
    return Ops::select(sq > 1500.0, Ops::splat(0.0), value);   // also an infinite x; NaN stays
}

// Mills ratio R(t) = (1 - Phi(t)) / phi(t) for t >= 8, by Laplace's continued fraction
// 1/(t + 1/(t + 2/(t + 3/(t + ...)))) evaluated from a fixed depth: at t >= 8 forty levels
// settle it far below the last bit.
template <class Ops>
typename Ops::V mills_ratio_far(typename Ops::V t) {
    using V = typename Ops::V;
    V f = t;
    for (int k = 40; k >= 1; --k) f = t + static_cast<double>(k) / f;
    return 1.0 / f;
}

// Quantile for 0 < p < 1e-16: Newton steps on ln Phi(x) = ln R(-x) + ln phi(x), whose slope is
// 1 / R(-x), from -sqrt(-2 ln p); the steps are a fixed number, so every lane does the same work.
template <class Ops>
typename Ops::V deep_tail_quantile(typename Ops::V p) {
    using V = typename Ops::V;
    V lp = Ops::log(p);
    V x = -Ops::sqrt(-2.0 * lp);
    for (int step = 0; step < 8; ++step) {
        V ratio = mills_ratio_far<Ops>(-x);
        V ln_phi = Ops::log(ratio) + (-0.5 * x * x - kLnSqrt2Pi);
        x = x - (ln_phi - lp) * ratio;
    }
    V lowest = -Ops::sqrt(Ops::splat(kLowestSquare));
    return Ops::select(x < lowest, lowest, x);
}

// The standard normal quantile for 0 < p < 1; anything else (missing included) gives the
// missing value. As in normal_cdf, a branch is computed when any lane needs it.
template <class Ops>
typename Ops::V normal_quantile(typename Ops::V p) {
    using V = typename Ops::V;
    V centred = p - 0.5;
    auto central = Ops::fabs(centred) <= 0.425;
    V result = Ops::splat(0.0);
    if (Ops::any(central)) {
        V rc = 0.180625 - centred * centred;
        result = centred * polynomial<Ops>(kCentralNum, 7, rc) / polynomial<Ops>(kCentralDen, 7, rc);
    }
    if (!Ops::all(central)) {
        auto below = centred < 0.0;
        V q = Ops::select(below, p, 1.0 - p);
        // lanes of the centre or outside (0, 1) take the log of a harmless value: their result is
        // not chosen
        V r = Ops::sqrt(-Ops::log(Ops::select(q > 0.0, q, Ops::splat(0.5))));
        V near = polynomial<Ops>(kNearNum, 7, r - 1.6) / polynomial<Ops>(kNearDen, 7, r - 1.6);
        V far = polynomial<Ops>(kFarNum, 7, r - 5.0) / polynomial<Ops>(kFarDen, 7, r - 5.0);
        V tail = Ops::select(r <= 5.0, near, far);
        tail = Ops::select(below, -tail, tail);
        result = Ops::select(central, result, tail);
        auto deep = p < kDeepTail;
        if (Ops::any(deep)) {
            V safe = Ops::select(p > 0.0, p, Ops::splat(kDeepTail * 0.5));
            result = Ops::select(deep, deep_tail_quantile<Ops>(safe), result);
        }
    }
    auto inside = (p > 0.0) & (p < 1.0);
    return Ops::select(inside, result, Ops::splat(kMissing));
}

}  // namespace qor::math::lanes
