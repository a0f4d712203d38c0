// The linear-dependence check of the optimisation's covariance matrix: a sweep of the packed
// matrix pivot by pivot, and the listing of each dependent decision cell as a combination of
// the cells swept before it.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/analyses/optimisation/optimisation_measures.h"
#include "engine/output/aggregation.h"
#include "host/print.h"

namespace {

constexpr double kSweepTolerance = 1e-8;      // relative to the largest variance
constexpr double kNegligibleCoefficient = 1e-8;
constexpr size_t kDependencyLineBytes = 2048;

inline double& at(double* a, int64_t i, int64_t j) { return i >= j ? a[i * (i + 1) / 2 + j] : a[j * (j + 1) / 2 + i]; }

}  // namespace

int opt_sweep_pivot(double* a, int32_t n, int32_t k, double tolerance) {
    if (a == nullptr || n < 1 || k < 0 || k >= n) return -1;
    const double pivot = at(a, k, k);
    if (!(std::fabs(pivot) > tolerance) || !std::isfinite(pivot)) return 1;
    // Every element outside row and column k first, while they still hold their old values.
    for (int64_t i = 0; i < n; ++i) {
        if (i == k) continue;
        const double aik = at(a, i, k);
        for (int64_t j = 0; j <= i; ++j) {
            if (j == k) continue;
            at(a, i, j) -= aik * at(a, k, j) / pivot;
        }
    }
    for (int64_t i = 0; i < n; ++i)
        if (i != k) at(a, i, k) /= pivot;
    at(a, k, k) = -1.0 / pivot;
    return 0;
}

int32_t qlimswp(double* a, int32_t n, double tolerance, char* swept) {
    double largest = 0.0;
    for (int64_t i = 0; i < n; ++i) largest = std::fmax(largest, std::fabs(at(a, i, i)));
    const double scaled = tolerance * largest;
    int32_t count = 0;
    for (int32_t k = 0; k < n; ++k) {
        const bool done = opt_sweep_pivot(a, n, k, scaled) == 0;
        swept[k] = done ? '1' : '0';
        if (done) ++count;
    }
    return count;
}

int checklindep(RSKCON* con, RSKOPTRES* res, const RSKNAMEREC* analysis, int32_t group, int32_t horizon) {
    const int32_t n = res->n;
    const int64_t packed = static_cast<int64_t>(n) * (n + 1) / 2;
    const size_t matrix_bytes = static_cast<size_t>(packed) * sizeof(double);
    // The sweep overwrites its matrix: it works on a copy, so the covariance handed to the
    // nonlinear solver stays whole.
    if (res->covariance_copy == nullptr) {
        res->covariance_copy = static_cast<double*>(rskgrp_alloc(con, matrix_bytes, "temporary covariance matrix", 0));
        if (res->covariance_copy == nullptr) return 1;
    }
    double* a = res->covariance_copy;
    std::memcpy(a, res->covariance, matrix_bytes);
    char* swept = static_cast<char*>(rskgrp_alloc(con, static_cast<size_t>(n), "Singularity row vector", 0));
    if (swept == nullptr) return 1;
    int32_t* dependent =
        static_cast<int32_t*>(rskgrp_alloc(con, static_cast<size_t>(n) * sizeof(int32_t), "dependent cell indices", 0));
    if (dependent == nullptr) {
        rskgrp_free(con, swept, static_cast<size_t>(n));
        return 1;
    }
    const int32_t count = qlimswp(a, n, kSweepTolerance, swept);
    if (count < n) {
        // A cell is listed when it leans on at least one earlier swept cell; a cell that never
        // moves (all its deviations 0) has no such coefficient and is not.
        int32_t listed = 0;
        for (int32_t j = 0; j < n; ++j) {
            if (swept[j] != '0') continue;
            for (int32_t i = 0; i < j; ++i)
                if (swept[i] == '1' && std::fabs(at(a, i, j)) > kNegligibleCoefficient) {
                    dependent[listed++] = j;
                    break;
                }
        }
        if (listed > 0) {
            xpmlog(598, 8140, listed, analysis->length, analysis->text, group, horizon + 1);
            char line[kDependencyLineBytes];
            for (int32_t d = 0; d < listed; ++d) {
                const int32_t j = dependent[d];
                size_t used = static_cast<size_t>(
                    std::snprintf(line, sizeof line, "         Dependency %d: Cell%d = ", d + 1, j + 1));
                bool first = true;
                for (int32_t i = 0; i < j && used < sizeof line; ++i) {
                    const double coefficient = at(a, i, j);
                    if (swept[i] != '1' || !(std::fabs(coefficient) > kNegligibleCoefficient)) continue;
                    const int written = std::snprintf(line + used, sizeof line - used, first ? "%g*Cell%d " : "+ %g*Cell%d ",
                                                      coefficient, i + 1);
                    if (written < 0) break;
                    used += static_cast<size_t>(written);
                    first = false;
                }
                line[sizeof line - 1] = '\0';
                xpslog("%s", line);
            }
        }
    }
    rskgrp_free(con, dependent, static_cast<size_t>(n) * sizeof(int32_t));
    rskgrp_free(con, swept, static_cast<size_t>(n));
    return 0;
}
