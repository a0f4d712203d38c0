// Test support: a small dense linear system solved by Gaussian elimination with partial
// pivoting, for tests that check an optimum against its closed form (S^-1 1, S^-1 mu).
#pragma once
#include <cmath>
#include <utility>
#include <vector>

namespace qor_test {

using Matrix = std::vector<std::vector<double>>;

// The x with a x = b; `a` must be square and regular.
inline std::vector<double> solve(Matrix a, std::vector<double> b) {
    const int n = static_cast<int>(b.size());
    for (int k = 0; k < n; ++k) {
        int pivot = k;
        for (int i = k + 1; i < n; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[pivot][k])) pivot = i;
        std::swap(a[k], a[pivot]);
        std::swap(b[k], b[pivot]);
        for (int i = k + 1; i < n; ++i) {
            const double m = a[i][k] / a[k][k];
            for (int j = k; j < n; ++j) a[i][j] -= m * a[k][j];
            b[i] -= m * b[k];
        }
    }
    std::vector<double> x(n);
    for (int i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (int j = i + 1; j < n; ++j) s -= a[i][j] * x[j];
        x[i] = s / a[i][i];
    }
    return x;
}

}  // namespace qor_test
