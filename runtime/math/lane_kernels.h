// The lane kernels of the deterministic functions, one set per instruction set, each compiled in
// its own file with that instruction set enabled; the dispatch in deterministic_math.cpp calls
// them only on a processor that has it.
#pragma once

namespace qor::math {

// 4 lanes: AVX2 with fused multiply-add.
void exp_avx2(const double* x, double* out);
void log_avx2(const double* x, double* out);
void pow_avx2(const double* x, const double* y, double* out);
void normal_cdf_avx2(const double* x, double* out);
void normal_density_avx2(const double* x, double* out);
void normal_quantile_avx2(const double* p, double* out);

// 8 lanes: AVX-512F.
void exp_avx512(const double* x, double* out);
void log_avx512(const double* x, double* out);
void pow_avx512(const double* x, const double* y, double* out);
void normal_cdf_avx512(const double* x, double* out);
void normal_density_avx512(const double* x, double* out);
void normal_quantile_avx512(const double* p, double* out);

}  // namespace qor::math
