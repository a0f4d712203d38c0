// The deterministic functions over 8 lanes of AVX-512F (compiled with -mavx512f):
// SLEEF's deterministic exp, log and pow, and the normal law of normal_lanes.h. Nothing here may be
// called on a processor without the instruction set; only plain intrinsics and this file's own
// templates are used, so no inline routine compiled for it can stand in for a baseline copy.
#include <sleef.h>

#include "runtime/math/lane_kernels.h"
#include "runtime/math/normal_lanes.h"

namespace qor::math {

namespace {

using Bits = long long __attribute__((vector_size(64)));

struct Ops {
    using V = __m512d;
    static V splat(double c) { return _mm512_set1_pd(c); }
    static V exp(V x) { return Sleef_finz_expd8_u10avx512f(x); }
    // a NaN passes through unchanged (a missing value keeps its code), a negative number gives
    // one NaN: SLEEF's widths differ in both
    static V log(V x) {
        return select(x != x, x, select(x < 0.0, splat(lanes::kLogOfNegative), Sleef_finz_logd8_u10avx512f(x)));
    }
    // the masked form with every lane on: the plain one leaves GCC 12 a false "uninitialised" warning
    static V sqrt(V x) { return _mm512_mask_sqrt_pd(x, 0xFF, x); }
    static V fabs(V x) { return reinterpret_cast<V>(reinterpret_cast<Bits>(x) & ~reinterpret_cast<Bits>(splat(-0.0))); }
    static V fma(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
    template <class M>
    static V select(M m, V a, V b) {
        Bits i = reinterpret_cast<Bits>(m);
        return reinterpret_cast<V>((reinterpret_cast<Bits>(a) & i) | (reinterpret_cast<Bits>(b) & ~i));
    }
    template <class M>
    static bool all(M m) {
        Bits i = reinterpret_cast<Bits>(m);
        return _mm512_test_epi64_mask(reinterpret_cast<__m512i>(i), reinterpret_cast<__m512i>(i)) == 0xFF;
    }
    template <class M>
    static bool any(M m) {
        Bits i = reinterpret_cast<Bits>(m);
        return _mm512_test_epi64_mask(reinterpret_cast<__m512i>(i), reinterpret_cast<__m512i>(i)) != 0;
    }
};

}  // namespace

void exp_avx512(const double* x, double* out) { _mm512_storeu_pd(out, Ops::exp(_mm512_loadu_pd(x))); }
void log_avx512(const double* x, double* out) { _mm512_storeu_pd(out, Ops::log(_mm512_loadu_pd(x))); }
void pow_avx512(const double* x, const double* y, double* out) {
    _mm512_storeu_pd(out, Sleef_finz_powd8_u10avx512f(_mm512_loadu_pd(x), _mm512_loadu_pd(y)));
}
void normal_cdf_avx512(const double* x, double* out) { _mm512_storeu_pd(out, lanes::normal_cdf<Ops>(_mm512_loadu_pd(x))); }
void normal_density_avx512(const double* x, double* out) { _mm512_storeu_pd(out, lanes::normal_density<Ops>(_mm512_loadu_pd(x))); }
void normal_quantile_avx512(const double* p, double* out) { _mm512_storeu_pd(out, lanes::normal_quantile<Ops>(_mm512_loadu_pd(p))); }

}  // namespace qor::math
