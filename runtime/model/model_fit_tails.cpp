// Tail probabilities of the fit's tests, from the regularised incomplete beta and gamma functions
// (continued fractions and series in the usual forms; double precision to about 1e-14).
#include "runtime/model/model_fit_tails.h"

#include <cmath>

namespace qor::model {
namespace {

// Both the continued fractions and the series stop after 500 terms at most.
constexpr int kTerms = 500;
// kTiny stands in for a zero denominator in the Lentz steps, so no step divides by zero.
constexpr double kTiny = 1e-300;
constexpr double kEpsilon = 1e-15;

// Continued fraction of the incomplete beta (modified Lentz).
double beta_fraction(double x, double a, double b) {
    // Starts the modified Lentz recurrences with c = 1 and d = 1 / (1 - (a+b)x/(a+1)).
    double c = 1.0, d = 1.0 - (a + b) * x / (a + 1.0);
    if (std::fabs(d) < kTiny) d = kTiny;
    d = 1.0 / d;
    double h = d;
    for (int m = 1; m <= kTerms; ++m) {
        const double m2 = 2.0 * m;
        // This is the even coefficient m(b-m)x / ((a+2m-1)(a+2m)) of the fraction.
        double step = m * (b - m) * x / ((a + m2 - 1.0) * (a + m2));
        d = 1.0 + step * d;
        c = 1.0 + step / c;
        if (std::fabs(d) < kTiny) d = kTiny;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1.0 / d;
        h *= d * c;
        // This is the odd coefficient -(a+m)(a+b+m)x / ((a+2m)(a+2m+1)).
        step = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1.0));
        d = 1.0 + step * d;
        c = 1.0 + step / c;
        if (std::fabs(d) < kTiny) d = kTiny;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1.0 / d;
        const double change = d * c;
        h *= change;
        // The loop stops once a pair of terms changes h by less than 1e-15 relative.
        if (std::fabs(change - 1.0) < kEpsilon) break;
    }
    return h;
}

// The regularised incomplete beta I_x(a, b).
double incomplete_beta(double x, double a, double b) {
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    // The prefactor x^a (1-x)^b / B(a, b) is computed in logs so that large a or b do not
    // overflow.
    const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) +
                                  b * std::log1p(-x));
    // The fraction converges quickly below (a+1)/(a+b+2); above that point the code uses I_x(a, b)
    // = 1 - I_{1-x}(b, a).
    if (x < (a + 1.0) / (a + b + 2.0)) return front * beta_fraction(x, a, b) / a;
    return 1.0 - front * beta_fraction(1.0 - x, b, a) / b;
}

// The regularised upper incomplete gamma Q(a, x).
double upper_gamma(double a, double x) {
    if (x <= 0.0) return 1.0;
    const double front = std::exp(-x + a * std::log(x) - std::lgamma(a));
    // Below a+1 the series for the lower function P is summed and Q = 1 - P; otherwise Q comes
    // from a continued fraction.
    if (x < a + 1.0) {
        double term = 1.0 / a, sum = term;
        for (int n = 1; n <= kTerms; ++n) {
            term *= x / (a + n);
            sum += term;
            if (std::fabs(term) < std::fabs(sum) * kEpsilon) break;
        }
        return 1.0 - front * sum;
    }
    double b = x + 1.0 - a, c = 1.0 / kTiny, d = 1.0 / b, h = d;
    for (int n = 1; n <= kTerms; ++n) {
        const double an = -n * (n - a);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < kTiny) d = kTiny;
        c = b + an / c;
        if (std::fabs(c) < kTiny) c = kTiny;
        d = 1.0 / d;
        const double change = d * c;
        h *= change;
        if (std::fabs(change - 1.0) < kEpsilon) break;
    }
    return front * h;
}

}  // namespace

double student_two_sided(double t, double degrees) {
    // A NaN t, or degrees that are zero, negative or NaN, give NaN.
    if (std::isnan(t) || !(degrees > 0.0)) return std::nan("");
    // Above 1e7 degrees the normal is used: erfc(|t|/sqrt 2) = P(|Z| > |t|), so t = 1.96 gives
    // about 0.05.
    if (degrees > 1e7) return std::erfc(std::fabs(t) / std::sqrt(2.0));
    // P(|T| > |t|) = I_x(v/2, 1/2) with x = v/(v+t^2); for v = 1 and t = 1, x = 0.5 and the result
    // is 0.5, while t = 0 gives x = 1 and a result of 1.
    return incomplete_beta(degrees / (degrees + t * t), 0.5 * degrees, 0.5);
}

double chi_square_upper(double x, int degrees) {
    if (std::isnan(x) || degrees <= 0) return std::nan("");
    // The result is Q(k/2, x/2); x <= 0 gives 1.
    return upper_gamma(0.5 * degrees, 0.5 * x);
}

}  // namespace qor::model
