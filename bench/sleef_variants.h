// SLEEF's deterministic exp and log, FMA-free ("cinz") and FMA ("finz"), as plain functions over
// arrays of 4 or 8 values (bench/sleef_variants.cpp), for bench_deterministic_math. The file is
// compiled for AVX-512F: call none of them on a processor without it.
#pragma once

namespace sleef_variants {

double exp_cinz1(double x);
double exp_finz1(double x);   // needs FMA
void exp_cinz4(const double* x, double* out);   // needs AVX
void exp_finz4(const double* x, double* out);   // needs AVX2 and FMA
void exp_cinz8(const double* x, double* out);   // needs AVX-512F
void exp_finz8(const double* x, double* out);   // needs AVX-512F
double log_cinz1(double x);
double log_finz1(double x);
void log_cinz4(const double* x, double* out);
void log_finz4(const double* x, double* out);
void log_cinz8(const double* x, double* out);
void log_finz8(const double* x, double* out);

}  // namespace sleef_variants
