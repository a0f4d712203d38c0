// The deterministic functions over 4 lanes of AVX2 with fused multiply-add (compiled with -mavx2 -mfma):
// SLEEF's deterministic exp, log and pow, and the normal law of normal_lanes.h. Nothing here may be
// called on a processor without the instruction set; only plain intrinsics and this file's own
// templates are used, so no inline routine compiled for it can stand in for a baseline copy.
#include <sleef.h>

#include "runtime/math/lane_kernels.h"
#include "runtime/math/normal_lanes.h"

namespace qor::math {

namespace {

using Bits = long long __attribute__((vector_size(32)));

struct Ops {
    using V = __m256d;
    static V splat(double c) { return _mm256_set1_pd(c); }
    static V exp(V x) { return Sleef_finz_expd4_u10avx2(x); }
    // a NaN passes through unchanged (a missing value keeps its code), a negative number gives
    // one NaN: SLEEF's widths differ in both
    static V log(V x) {
        return select(x != x, x, select(x < 0.0, splat(lanes::kLogOfNegative), Sleef_finz_logd4_u10avx2(x)));
    }
    static V sqrt(V x) { return _mm256_sqrt_pd(x); }
    static V fabs(V x) { return reinterpret_cast<V>(reinterpret_cast<Bits>(x) & ~reinterpret_cast<Bits>(splat(-0.0))); }
    static V fma(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
    // a comparison's lanes are all ones or all zeros, so one blend on the sign bit chooses
    template <class M>
    static V select(M m, V a, V b) {
        return _mm256_blendv_pd(b, a, reinterpret_cast<V>(m));
    }
    template <class M>
    static bool all(M m) {
        Bits i = reinterpret_cast<Bits>(m);
        return _mm256_movemask_pd(reinterpret_cast<__m256d>(i)) == 0xF;
    }
    template <class M>
    static bool any(M m) {
        Bits i = reinterpret_cast<Bits>(m);
        return _mm256_movemask_pd(reinterpret_cast<__m256d>(i)) != 0;
    }
};

}  // namespace

void exp_avx2(const double* x, double* out) { _mm256_storeu_pd(out, Ops::exp(_mm256_loadu_pd(x))); }
void log_avx2(const double* x, double* out) { _mm256_storeu_pd(out, Ops::log(_mm256_loadu_pd(x))); }
void pow_avx2(const double* x, const double* y, double* out) {
    _mm256_storeu_pd(out, Sleef_finz_powd4_u10avx2(_mm256_loadu_pd(x), _mm256_loadu_pd(y)));
}
void normal_cdf_avx2(const double* x, double* out) { _mm256_storeu_pd(out, lanes::normal_cdf<Ops>(_mm256_loadu_pd(x))); }
void normal_density_avx2(const double* x, double* out) { _mm256_storeu_pd(out, lanes::normal_density<Ops>(_mm256_loadu_pd(x))); }
void normal_quantile_avx2(const double* p, double* out) { _mm256_storeu_pd(out, lanes::normal_quantile<Ops>(_mm256_loadu_pd(p))); }

}  // namespace qor::math
