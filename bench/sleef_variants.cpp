// SLEEF's deterministic exp and log, FMA-free ("cinz") and FMA ("finz"), one value and 4 and 8
// lanes, for bench_deterministic_math's comparison of the two. Compiled with AVX-512F, AVX2 and
// FMA enabled: the benchmark calls a form only where the processor has its instruction set.
#include <sleef.h>

#include "bench/sleef_variants.h"

namespace sleef_variants {

double exp_cinz1(double x) { return Sleef_cinz_expd1_u10purec(x); }
double exp_finz1(double x) { return Sleef_finz_expd1_u10purecfma(x); }
void exp_cinz4(const double* x, double* out) { _mm256_storeu_pd(out, Sleef_cinz_expd4_u10avx(_mm256_loadu_pd(x))); }
void exp_finz4(const double* x, double* out) { _mm256_storeu_pd(out, Sleef_finz_expd4_u10avx2(_mm256_loadu_pd(x))); }
void exp_cinz8(const double* x, double* out) {
    _mm512_storeu_pd(out, Sleef_cinz_expd8_u10avx512fnofma(_mm512_loadu_pd(x)));
}
void exp_finz8(const double* x, double* out) { _mm512_storeu_pd(out, Sleef_finz_expd8_u10avx512f(_mm512_loadu_pd(x))); }
double log_cinz1(double x) { return Sleef_cinz_logd1_u10purec(x); }
double log_finz1(double x) { return Sleef_finz_logd1_u10purecfma(x); }
void log_cinz4(const double* x, double* out) { _mm256_storeu_pd(out, Sleef_cinz_logd4_u10avx(_mm256_loadu_pd(x))); }
void log_finz4(const double* x, double* out) { _mm256_storeu_pd(out, Sleef_finz_logd4_u10avx2(_mm256_loadu_pd(x))); }
void log_cinz8(const double* x, double* out) {
    _mm512_storeu_pd(out, Sleef_cinz_logd8_u10avx512fnofma(_mm512_loadu_pd(x)));
}
void log_finz8(const double* x, double* out) { _mm512_storeu_pd(out, Sleef_finz_logd8_u10avx512f(_mm512_loadu_pd(x))); }

}  // namespace sleef_variants
