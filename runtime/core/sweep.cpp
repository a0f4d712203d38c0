// The host's sweep service (vector 11): one pivot of a sweep of a packed symmetric matrix, with
// the tolerance below which the pivot counts as dependent and is left alone.
#include <cmath>
#include <cstdint>

#include "host/vector.h"

namespace {

// Index of element (i, j) of the packed lower triangle, in 64 bits: n(n+1)/2 passes 2^31 from
// n = 65536 on.
inline int64_t packed_index(int64_t i, int64_t j) { return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i; }

}  // namespace

int zsweep(double* a, int n, int k, double tolerance) {
    if (!a || n < 1 || k < 0 || k >= n) return -1;
    const double pivot = a[packed_index(k, k)];
    // Written so that a pivot that is not a number is refused as well.
    if (!(std::fabs(pivot) > tolerance)) return 1;
    // Every element off row and column k first, while row k still holds the old values.
    for (int64_t i = 0; i < n; ++i) {
        if (i == k) continue;
        const double ik = a[packed_index(i, k)] / pivot;
        for (int64_t j = 0; j <= i; ++j) {
            if (j == k) continue;
            a[packed_index(i, j)] -= ik * a[packed_index(j, k)];
        }
    }
    for (int64_t i = 0; i < n; ++i)
        if (i != k) a[packed_index(i, k)] /= pivot;
    a[packed_index(k, k)] = -1.0 / pivot;
    return 0;
}
