// The matrix side of covariance simulation: the Cholesky factor (plain or pivoting), the repair
// of a matrix that is not semidefinite, the rank and dependent factors, and the shocks L y.
#include <cmath>
#include <cstring>
#include <vector>

#include "common/numeric/linalg.h"
#include "engine/analyses/simulation/simulation_generators.h"
#include "host/missing.h"
#include "host/model.h"
#include "host/print.h"

namespace {

constexpr double kLargest = 1.3407807929943e154;   // guard of v e^x against overflow
constexpr double kEulersNumber = 2.71828182846;    // the base of multiplicative shocks, as given

// zpower(kEulersNumber, x) with the logarithm of the base taken once instead of at every move:
// for a fractional exponent the same overflow and underflow tests on x ln(base) and the same
// library pow, so the results are bit for bit zpower's. Whole, missing and huge exponents (rare)
// go through zpower itself.
double euler_power(double x, int* error) {
    static const double log_base = std::log(kEulersNumber);
    constexpr double kLogMax = 709.78271289339, kLogMin = -708.3964185;   // zpower's bounds
    if (std::isnan(x) || x == std::trunc(x) || std::fabs(x) >= kLargest) return zpower(kEulersNumber, x, error);
    *error = 0;
    const double t = x * log_base;
    if (t >= kLogMax) {
        *error = 1;
        return qor::missing();
    }
    if (t <= kLogMin) return 0.0;
    return std::pow(kEulersNumber, x);
}

size_t triangle(int32_t n) { return static_cast<size_t>(n) * static_cast<size_t>(n + 1) / 2; }

// One factorisation of cov->matrix: the rank, whether a diagonal fell below -tolerance, the
// value each row's diagonal had before its square root (deficient rows keep it) and the
// tolerance of each row: the relative tolerance times the variance of the row's factor.
void factorise(RSKCOVSIM* cov, std::vector<double>* diagonals, std::vector<double>* tolerances,
               bool* not_semidefinite) {
    const int32_t n = cov->gen.factor_count;
    diagonals->assign(static_cast<size_t>(n), 0.0);
    tolerances->assign(static_cast<size_t>(n), 0.0);
    *not_semidefinite = false;
    cov->rank = 0;
    if (cov->pivots == nullptr) {
        for (int32_t i = 0; i < n; ++i) {
            const double tolerance = zcholtol(i, cov->matrix, kRskCholeskyTolerance);
            const double d = zchol(i, cov->matrix, tolerance);
            (*diagonals)[static_cast<size_t>(i)] = d;
            (*tolerances)[static_cast<size_t>(i)] = tolerance;
            if (d > tolerance) ++cov->rank;
            if (d < -tolerance) *not_semidefinite = true;
        }
        return;
    }
    const int deficient = modcholp(n, kRskCholeskyTolerance, cov->pivots, cov->matrix);
    cov->rank = n - deficient;
    for (int32_t i = 0; i < n; ++i) {
        const double d = cov->matrix[zisub(i, i)];
        // Row i of the factor is the matrix's row pivots[i]; cov->copy keeps the matrix.
        const double tolerance = zcholtol(cov->pivots[i], cov->copy, kRskCholeskyTolerance);
        (*diagonals)[static_cast<size_t>(i)] = i < cov->rank ? d * d : d;
        (*tolerances)[static_cast<size_t>(i)] = tolerance;
        if (i >= cov->rank && d < -tolerance) *not_semidefinite = true;
    }
}

}  // namespace

int rsacsm_factor(RSKCON* con, RSKCOVSIM* cov, int32_t psd_method, const RSKNAMEREC* source,
                  const RSKNAMEREC* analysis_name) {
    (void)con;
    const int32_t n = cov->gen.factor_count;
    const size_t bytes = triangle(n) * sizeof(double);
    std::memcpy(cov->copy, cov->matrix, bytes);
    std::vector<double> diagonals, tolerances;
    bool not_semidefinite = false;
    factorise(cov, &diagonals, &tolerances, &not_semidefinite);
    if (not_semidefinite) {
        std::memcpy(cov->matrix, cov->copy, bytes);
        int estimate = cov->rank + 10 < n ? cov->rank + 10 : n;
        xpmlog(598, 2649, source->length, source->text);
        if (wfxmat(n, &estimate, cov->matrix, psd_method) != 0) {
            xpmlog(598, 2648, source->length, source->text, analysis_name->length, analysis_name->text);
            return 1;
        }
        // The repair keeps every variance, so the copy still scales the pivoting's tolerances.
        factorise(cov, &diagonals, &tolerances, &not_semidefinite);
        if (not_semidefinite && cov->pivots == nullptr) {
            xpmlog(598, 2648, source->length, source->text, analysis_name->length, analysis_name->text);
            return 1;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        const double d = diagonals[static_cast<size_t>(i)];
        cov->flags[i] = !qor::is_missing(d) && !(d > tolerances[static_cast<size_t>(i)]) ? 1 : 0;
    }
    if (cov->rank == 0) {
        xpmlog(598, 2644, source->length, source->text, analysis_name->length, analysis_name->text);
        return 1;
    }
    if (cov->rank < n)
        xpmlog(598, 2645, source->length, source->text, n, cov->rank, analysis_name->length, analysis_name->text);
    return 0;
}

void rsacsm_shocks(const RSKCOVSIM* cov, const double* normals, double step, double* shocks) {
    const int32_t n = cov->gen.factor_count;
    if (cov->pivots != nullptr) zsymvecp(cov->matrix, normals, shocks, cov->pivots, n);
    else zsymvec(cov->matrix, normals, shocks, n);
    for (int32_t i = 0; i < n; ++i) {
        shocks[i] *= step;
        if (cov->volatilities != nullptr) shocks[i] *= cov->volatilities[i];
    }
}

bool rsacsm_apply(double v, double x, bool additive, double* out) {
    if (qor::is_missing(v)) {
        *out = v;
        return true;
    }
    if (qor::is_missing(x)) return false;
    if (additive) {
        *out = v + x;
        return true;
    }
    int error = 0;
    const double e = euler_power(x, &error);
    if (error != 0 || qor::is_missing(e) || (e > 1.0 && std::fabs(v) > kLargest / e)) return false;
    *out = v * e;
    return true;
}
