// The C++ reference of the pricing methods, kept out of line (its own translation unit, the same
// flags as the rest), so that the benchmark cannot inline it into its loop.
#include "tests/compiler/pricing_in_cpp.h"

#include <cmath>

#include "host/deterministic_math.h"

// The operations in the order the methods write them, over the deterministic routines that
// EXP, LOG and PROBNORM call, so that both sides round alike.
double baseline_black_scholes(const MarketState& s, const Instrument& i) {
    double sq = std::sqrt(i.maturity);
    double d1 = (qmlog(s.spot / i.strike) + (s.rate + 0.5 * s.vol * s.vol) * i.maturity) / (s.vol * sq);
    double d2 = d1 - s.vol * sq;
    return s.spot * qmprbnrm(d1) - i.strike * qmexp(-s.rate * i.maturity) * qmprbnrm(d2);
}

double baseline_bond(const MarketState& s, const Instrument& i) {
    double v = 0;
    for (int k = 1; k <= 20; ++k) v = v + i.coupon * qmexp(-s.rate * k * 0.5);
    return v + i.face * qmexp(-s.rate * 10);
}
