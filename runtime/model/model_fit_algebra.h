// Small dense matrix routines of the estimation: rows-first square matrices held in vectors.
#pragma once
#include <vector>

namespace qor::model {

// Factorises the symmetric positive definite n x n matrix `a` (rows) in place as L L' (the lower
// triangle holds L). False when a pivot is not positive relative to its own diagonal element (the
// test of the matrix scaled to a unit diagonal), or not finite.
bool cholesky(std::vector<double>& a, int n);
// A basis of the null space of the symmetric positive semi-definite n x n matrix `a`, by a
// pivoted Cholesky factorisation of `a` scaled to a unit diagonal: its columns go into *basis
// (n x q, rows first); returns q, 0 when `a` is non-singular.
int null_space(const std::vector<double>& a, int n, std::vector<double>* basis);
// Solves L L' x = b in place with a factor from cholesky().
void cholesky_solve(const std::vector<double>& factor, int n, std::vector<double>& b);
// The inverse of a symmetric positive definite matrix, or false when it is singular.
bool spd_inverse(const std::vector<double>& a, int n, std::vector<double>& inverse);
// Solves the square system a x = b by LU with partial pivoting; false when singular. `a` is spoilt.
bool lu_solve(std::vector<double>& a, int n, std::vector<double>& b);
// log |det a| of a square matrix by LU with partial pivoting; false when singular.
bool log_abs_determinant(std::vector<double> a, int n, double* out);

}  // namespace qor::model
