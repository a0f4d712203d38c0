// Small dense matrix routines of the estimation: Cholesky factor and solve, the inverse of a
// symmetric positive definite matrix, and LU solve and log-determinant.
#include "runtime/model/model_fit_algebra.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qor::model {

namespace {

// The least pivot, relative to its diagonal element, of a matrix taken as non-singular.
constexpr double kRelativePivot = 1e-13;

}  // namespace

bool cholesky(std::vector<double>& a, int n) {
    // Each pivot is compared with its own diagonal element: the test is that of the matrix scaled
    // to a unit diagonal, so it does not depend on the units of the parameters.
    std::vector<double> diagonal_scale(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) diagonal_scale[static_cast<size_t>(i)] = std::fabs(a[static_cast<size_t>(i * n + i)]);
    for (int j = 0; j < n; ++j) {
        double diagonal = a[static_cast<size_t>(j * n + j)];
        for (int p = 0; p < j; ++p) diagonal -= a[static_cast<size_t>(j * n + p)] * a[static_cast<size_t>(j * n + p)];
        if (!(diagonal > kRelativePivot * diagonal_scale[static_cast<size_t>(j)]) || !(diagonal > 0.0) ||
            !std::isfinite(diagonal))
            return false;
        const double root = std::sqrt(diagonal);
        a[static_cast<size_t>(j * n + j)] = root;
        for (int i = j + 1; i < n; ++i) {
            double sum = a[static_cast<size_t>(i * n + j)];
            for (int p = 0; p < j; ++p) sum -= a[static_cast<size_t>(i * n + p)] * a[static_cast<size_t>(j * n + p)];
            a[static_cast<size_t>(i * n + j)] = sum / root;
        }
    }
    return true;
}

int null_space(const std::vector<double>& a, int n, std::vector<double>* basis) {
    // scaled to a unit diagonal: s = D a D with D = diag(1 / sqrt(a_ii)); a zero diagonal element
    // is a direction of its own
    std::vector<double> d(static_cast<size_t>(n), 0.0), s(static_cast<size_t>(n * n), 0.0);
    for (int i = 0; i < n; ++i) {
        const double v = a[static_cast<size_t>(i * n + i)];
        d[static_cast<size_t>(i)] = v > 0.0 && std::isfinite(v) ? 1.0 / std::sqrt(v) : 0.0;
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            s[static_cast<size_t>(i * n + j)] = d[static_cast<size_t>(i)] * a[static_cast<size_t>(i * n + j)] * d[static_cast<size_t>(j)];
    // pivoted Cholesky of s: P' s P = L L', stopping at the rank
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    auto at = [&](int i, int j) -> double& { return s[static_cast<size_t>(order[static_cast<size_t>(i)] * n + order[static_cast<size_t>(j)])]; };
    int rank = 0;
    for (; rank < n; ++rank) {
        int best = rank;
        for (int i = rank + 1; i < n; ++i)
            if (at(i, i) > at(best, best)) best = i;
        if (!(at(best, best) > kRelativePivot)) break;
        std::swap(order[static_cast<size_t>(rank)], order[static_cast<size_t>(best)]);
        const double root = std::sqrt(at(rank, rank));
        at(rank, rank) = root;
        for (int i = rank + 1; i < n; ++i) at(i, rank) /= root;
        for (int i = rank + 1; i < n; ++i)
            for (int j = rank + 1; j <= i; ++j) {
                at(i, j) -= at(i, rank) * at(j, rank);
                at(j, i) = at(i, j);
            }
    }
    // the null space of L' (rank x n) in pivoted order: [-L1'^-1 L2'; I], back in the original
    // order and unscaled by D
    const int q = n - rank;
    basis->assign(static_cast<size_t>(n * q), 0.0);
    for (int c = 0; c < q; ++c) {
        std::vector<double> y(static_cast<size_t>(n), 0.0);
        y[static_cast<size_t>(rank + c)] = 1.0;
        for (int i = rank - 1; i >= 0; --i) {
            double sum = at(rank + c, i);   // L2' column: row rank + c of L
            for (int p = i + 1; p < rank; ++p) sum += at(p, i) * y[static_cast<size_t>(p)];
            y[static_cast<size_t>(i)] = -sum / at(i, i);
        }
        for (int i = 0; i < n; ++i) {
            const int original = order[static_cast<size_t>(i)];
            const double scale = d[static_cast<size_t>(original)] > 0.0 ? d[static_cast<size_t>(original)] : 1.0;
            (*basis)[static_cast<size_t>(original * q + c)] = scale * y[static_cast<size_t>(i)];
        }
    }
    return q;
}

void cholesky_solve(const std::vector<double>& l, int n, std::vector<double>& b) {
    for (int i = 0; i < n; ++i) {
        double sum = b[static_cast<size_t>(i)];
        for (int p = 0; p < i; ++p) sum -= l[static_cast<size_t>(i * n + p)] * b[static_cast<size_t>(p)];
        b[static_cast<size_t>(i)] = sum / l[static_cast<size_t>(i * n + i)];
    }
    for (int i = n - 1; i >= 0; --i) {
        double sum = b[static_cast<size_t>(i)];
        for (int p = i + 1; p < n; ++p) sum -= l[static_cast<size_t>(p * n + i)] * b[static_cast<size_t>(p)];
        b[static_cast<size_t>(i)] = sum / l[static_cast<size_t>(i * n + i)];
    }
}

bool spd_inverse(const std::vector<double>& a, int n, std::vector<double>& inverse) {
    std::vector<double> factor = a;
    if (!cholesky(factor, n)) return false;
    inverse.assign(static_cast<size_t>(n * n), 0.0);
    std::vector<double> column(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) column[static_cast<size_t>(i)] = i == j ? 1.0 : 0.0;
        cholesky_solve(factor, n, column);
        for (int i = 0; i < n; ++i) inverse[static_cast<size_t>(i * n + j)] = column[static_cast<size_t>(i)];
    }
    // the two triangles agree up to rounding: make them equal
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) {
            const double mean = 0.5 * (inverse[static_cast<size_t>(i * n + j)] + inverse[static_cast<size_t>(j * n + i)]);
            inverse[static_cast<size_t>(i * n + j)] = inverse[static_cast<size_t>(j * n + i)] = mean;
        }
    return true;
}

namespace {

// LU with partial pivoting in place; the sign of the permutation in *sign. False when singular.
bool lu(std::vector<double>& a, int n, std::vector<int>& pivots, int* sign) {
    pivots.resize(static_cast<size_t>(n));
    *sign = 1;
    for (int k = 0; k < n; ++k) {
        int best = k;
        for (int i = k + 1; i < n; ++i)
            if (std::fabs(a[static_cast<size_t>(i * n + k)]) > std::fabs(a[static_cast<size_t>(best * n + k)])) best = i;
        pivots[static_cast<size_t>(k)] = best;
        if (a[static_cast<size_t>(best * n + k)] == 0.0) return false;
        if (best != k) {
            for (int j = 0; j < n; ++j) std::swap(a[static_cast<size_t>(k * n + j)], a[static_cast<size_t>(best * n + j)]);
            *sign = -*sign;
        }
        for (int i = k + 1; i < n; ++i) {
            const double factor = a[static_cast<size_t>(i * n + k)] / a[static_cast<size_t>(k * n + k)];
            a[static_cast<size_t>(i * n + k)] = factor;
            for (int j = k + 1; j < n; ++j) a[static_cast<size_t>(i * n + j)] -= factor * a[static_cast<size_t>(k * n + j)];
        }
    }
    return true;
}

}  // namespace

bool lu_solve(std::vector<double>& a, int n, std::vector<double>& b) {
    std::vector<int> pivots;
    int sign = 1;
    if (!lu(a, n, pivots, &sign)) return false;
    for (int k = 0; k < n; ++k) std::swap(b[static_cast<size_t>(k)], b[static_cast<size_t>(pivots[static_cast<size_t>(k)])]);
    for (int i = 0; i < n; ++i)
        for (int p = 0; p < i; ++p) b[static_cast<size_t>(i)] -= a[static_cast<size_t>(i * n + p)] * b[static_cast<size_t>(p)];
    for (int i = n - 1; i >= 0; --i) {
        for (int p = i + 1; p < n; ++p) b[static_cast<size_t>(i)] -= a[static_cast<size_t>(i * n + p)] * b[static_cast<size_t>(p)];
        b[static_cast<size_t>(i)] /= a[static_cast<size_t>(i * n + i)];
    }
    return true;
}

bool log_abs_determinant(std::vector<double> a, int n, double* out) {
    std::vector<int> pivots;
    int sign = 1;
    if (!lu(a, n, pivots, &sign)) return false;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += std::log(std::fabs(a[static_cast<size_t>(i * n + i)]));
    *out = sum;
    return true;
}

}  // namespace qor::model
