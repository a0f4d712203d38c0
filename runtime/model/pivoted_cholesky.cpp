// The model module's pivoting Cholesky factorisation of a packed symmetric matrix (the largest
// remaining share of a row's own variance first), used by covariance simulation under PIVOT.
#include <cmath>
#include <utility>
#include <vector>

#include "host/model.h"

namespace {

// Packed lower triangle: element (i, j) of a symmetric matrix, either order.
inline double& at(double* a, int i, int j) {
    if (j > i) std::swap(i, j);
    return a[static_cast<long>(i) * (i + 1) / 2 + j];
}

// Exchanges rows and columns i < j of the symmetric matrix held in the packed triangle.
void swap_symmetric(double* a, int n, int i, int j) {
    if (i == j) return;
    std::swap(at(a, i, i), at(a, j, j));
    for (int k = 0; k < n; ++k) {
        if (k == i || k == j) continue;
        std::swap(at(a, i, k), at(a, j, k));
    }
}

}  // namespace

int modcholp(int n, double tolerance, int* pivots, double* a) {
    if (n <= 0 || pivots == nullptr || a == nullptr) return 0;
    // Each row's own variance, carried along its exchanges: a remaining diagonal is compared with
    // tolerance times it, and the pivot is chosen by the share of it that remains, so neither the
    // rank nor the order of the rows depends on the rows' units.
    std::vector<double> variance(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        pivots[i] = i;
        variance[static_cast<size_t>(i)] = std::fabs(at(a, i, i));
    }
    for (int k = 0; k < n; ++k) {
        // Right-looking: the trailing block holds the Schur complement of the rows done so far.
        // The pivot is the row, not yet dependent, whose remaining diagonal is the largest fraction
        // of its variance; the first such row on a tie.
        int best = -1;
        double best_share = 0.0;
        for (int i = k; i < n; ++i) {
            const double d = at(a, i, i);
            const double v = variance[static_cast<size_t>(i)];
            if (!(d > tolerance * v)) continue;
            const double share = d / v;
            if (best < 0 || share > best_share) {
                best = i;
                best_share = share;
            }
        }
        if (best < 0) {
            // The rest is deficient: keep the remaining diagonals, clear what lies beside them.
            for (int i = k; i < n; ++i)
                for (int j = k; j < i; ++j) at(a, i, j) = 0.0;
            return n - k;
        }
        if (best != k) {
            swap_symmetric(a, n, k, best);
            std::swap(pivots[k], pivots[best]);
            std::swap(variance[static_cast<size_t>(k)], variance[static_cast<size_t>(best)]);
        }
        const double root = std::sqrt(at(a, k, k));
        at(a, k, k) = root;
        for (int i = k + 1; i < n; ++i) at(a, i, k) /= root;
        for (int i = k + 1; i < n; ++i) {
            const double lik = at(a, i, k);
            for (int j = k + 1; j <= i; ++j) at(a, i, j) -= lik * at(a, j, k);
        }
    }
    return 0;
}
