// The deterministic elementary and normal-law functions: one implementation of each, with a
// one-number form and 4- and 8-lane forms that give the same bits for every input, shared by the
// methods VM, its native tier and every module that must agree with them. Results are the same
// on every thread, tier and vector width, and on every processor with fused multiply-add
// (docs/methods-native-tier.md, "Deterministic functions").
#pragma once

#include "host/export.h"

// e^x, within one ulp; NaN in gives NaN out.
QOR_HOST_API double qmexp(double x);
// ln x, within one ulp: 0 gives -inf, a negative number NaN, a NaN passes through unchanged.
QOR_HOST_API double qmlog(double x);
// x^y with the C library's special cases (pow(x, 0) = 1, pow(1, y) = 1, ...), within one ulp.
QOR_HOST_API double qmpow(double x, double y);
// Phi(x), the standard normal distribution function; NaN (missing) in gives the missing value.
QOR_HOST_API double qmprbnrm(double x);
// phi(x), the standard normal density; NaN passes through unchanged.
QOR_HOST_API double qmdnsnrm(double x);
// The standard normal quantile for 0 < p < 1; the missing value for anything else.
QOR_HOST_API double qmprobit(double p);

// The lane forms: out[i] = f(x[i]) for i < 4 (or 8); `out` may be `x`.
QOR_HOST_API void qmexp4(const double* x, double* out);
QOR_HOST_API void qmexp8(const double* x, double* out);
QOR_HOST_API void qmlog4(const double* x, double* out);
QOR_HOST_API void qmlog8(const double* x, double* out);
QOR_HOST_API void qmpow4(const double* x, const double* y, double* out);
QOR_HOST_API void qmpow8(const double* x, const double* y, double* out);
QOR_HOST_API void qmprbnrm4(const double* x, double* out);
QOR_HOST_API void qmprbnrm8(const double* x, double* out);
QOR_HOST_API void qmdnsnrm4(const double* x, double* out);
QOR_HOST_API void qmdnsnrm8(const double* x, double* out);
QOR_HOST_API void qmprobit4(const double* p, double* out);
QOR_HOST_API void qmprobit8(const double* p, double* out);
