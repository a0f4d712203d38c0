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

// 8 lanes whose comparisons give a mask register (__mmask8), as the instruction set does. A
// comparison of GCC's own vector type gives a vector of all-ones lanes, which GCC makes with an
// instruction that reads the register it writes (vpternlog): each call then waited for what the
// call before left there, and a group near zero took twice its time.
struct Lanes8 {
    __m512d v;
    Lanes8() = default;
    Lanes8(__m512d lanes) : v(lanes) {}
    Lanes8(double c) : v(_mm512_set1_pd(c)) {}
};

Lanes8 operator+(Lanes8 a, Lanes8 b) { return a.v + b.v; }
Lanes8 operator-(Lanes8 a, Lanes8 b) { return a.v - b.v; }
Lanes8 operator*(Lanes8 a, Lanes8 b) { return a.v * b.v; }
Lanes8 operator/(Lanes8 a, Lanes8 b) { return a.v / b.v; }
Lanes8 operator-(Lanes8 a) { return -a.v; }
// Ordered like the one-number comparisons (false where a NaN is compared), != unordered (true).
__mmask8 operator<(Lanes8 a, Lanes8 b) { return _mm512_cmp_pd_mask(a.v, b.v, _CMP_LT_OQ); }
__mmask8 operator<=(Lanes8 a, Lanes8 b) { return _mm512_cmp_pd_mask(a.v, b.v, _CMP_LE_OQ); }
__mmask8 operator>(Lanes8 a, Lanes8 b) { return _mm512_cmp_pd_mask(a.v, b.v, _CMP_GT_OQ); }
__mmask8 operator!=(Lanes8 a, Lanes8 b) { return _mm512_cmp_pd_mask(a.v, b.v, _CMP_NEQ_UQ); }

struct Ops {
    using V = Lanes8;
    static V splat(double c) { return c; }
    static V exp(V x) { return Sleef_finz_expd8_u10avx512f(x.v); }
    // a NaN passes through unchanged (a missing value keeps its code), a negative number gives
    // one NaN: SLEEF's widths differ in both
    static V log(V x) {
        return select(x != x, x, select(x < 0.0, splat(lanes::kLogOfNegative), Sleef_finz_logd8_u10avx512f(x.v)));
    }
    // the masked form with every lane on: the plain one leaves GCC 12 a false "uninitialised" warning
    static V sqrt(V x) { return _mm512_mask_sqrt_pd(x.v, 0xFF, x.v); }
    static V fabs(V x) { return reinterpret_cast<__m512d>(reinterpret_cast<Bits>(x.v) & ~reinterpret_cast<Bits>(_mm512_set1_pd(-0.0))); }
    static V fma(V a, V b, V c) { return _mm512_fmadd_pd(a.v, b.v, c.v); }
    // the masks' & gives an int
    static V select(int m, V a, V b) { return _mm512_mask_blend_pd(static_cast<__mmask8>(m), b.v, a.v); }
    static bool all(int m) { return static_cast<__mmask8>(m) == 0xFF; }
    static bool any(int m) { return static_cast<__mmask8>(m) != 0; }
};

}  // namespace

void exp_avx512(const double* x, double* out) { _mm512_storeu_pd(out, Ops::exp(_mm512_loadu_pd(x)).v); }
void log_avx512(const double* x, double* out) { _mm512_storeu_pd(out, Ops::log(_mm512_loadu_pd(x)).v); }
void pow_avx512(const double* x, const double* y, double* out) {
    _mm512_storeu_pd(out, Sleef_finz_powd8_u10avx512f(_mm512_loadu_pd(x), _mm512_loadu_pd(y)));
}
void normal_cdf_avx512(const double* x, double* out) { _mm512_storeu_pd(out, lanes::normal_cdf<Ops>(_mm512_loadu_pd(x)).v); }
void normal_density_avx512(const double* x, double* out) { _mm512_storeu_pd(out, lanes::normal_density<Ops>(_mm512_loadu_pd(x)).v); }
void normal_quantile_avx512(const double* p, double* out) { _mm512_storeu_pd(out, lanes::normal_quantile<Ops>(_mm512_loadu_pd(p)).v); }

}  // namespace qor::math
