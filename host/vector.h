// Host vector arithmetic services (vectors 11 and 12): inner products, sums, scaled additions.
// Plain loops over contiguous or strided doubles; the numeric routines of common/ call them.
#pragma once
#include "host/export.h"

// Inner product of x and y over n elements (0 for n below 1).
QOR_HOST_API double zinner(const double* x, const double* y, int n);
// Sum of n elements of x (0 for n below 1).
QOR_HOST_API double zvsum(const double* x, int n);
// y[i] += a * x[i] for n elements.
QOR_HOST_API void zvaxpy(int n, double a, const double* x, double* y);
// Inner product with strides: sum of x[i * incx] * y[i * incy] for n elements.
QOR_HOST_API double zvdots1(int n, const double* x, int incx, const double* y, int incy);
// z[i] = x[i] + a * y[i] for n elements (z may be x or y).
QOR_HOST_API void zvxay11(int n, const double* x, double a, const double* y, double* z);
// x[i] *= a for n elements.
QOR_HOST_API void zvscl11(int n, double a, double* x);
// One pivot of a sweep of the symmetric n x n matrix `a`, packed as its lower triangle (element
// (i, j), j <= i, at i(i+1)/2 + j). When |a(k,k)| > tolerance the pivot is swept: a(k,k) becomes
// -1/a(k,k), the other elements of row and column k become a(i,k)/a(k,k), and every other element
// a(i,j) - a(i,k) a(k,j) / a(k,k); the result is 0. After sweeping the pivots of a set S of a
// covariance matrix, a(i,j) for i in S and j not in S is the coefficient of cell i in the
// regression of cell j on S, and a(j,j) the variance left. When |a(k,k)| <= tolerance (or it
// is not a number) the matrix is left unchanged and the result is 1: the pivot depends on the
// pivots swept before. -1 for a null matrix, n below 1 or k outside 0 .. n-1.
QOR_HOST_API int zsweep(double* a, int n, int k, double tolerance);
