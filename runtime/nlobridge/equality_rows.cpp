// The equality rows' reduction: Gauss-Jordan elimination with the largest pivot of each row, row
// by row in their order, so that the first of two rows that say the same is the one kept. A row
// whose remainder after the rows kept before it is below a relative 1e-10 of its own size depends
// on them: it is set aside when its right-hand side's remainder is as small, else it contradicts
// them. The interior-point solver needs fewer independent equalities than variables (it refuses a
// problem without degrees of freedom and stalls on dependent rows); rows that fix every variable
// leave nothing to optimise.
#include "runtime/nlobridge/equality_rows.h"

#include <cmath>

namespace qor::nlo {

namespace {

constexpr double kDependentRow = 1e-10;

}  // namespace

EqualityRows reduce_equalities(const Solver& solver) {
    EqualityRows out;
    const size_t n = static_cast<size_t>(solver.n);
    // The rows kept, reduced: each has 1 in its pivot column and 0 in every other kept row's.
    std::vector<std::vector<double>> basis;
    std::vector<double> basis_rhs;
    std::vector<size_t> pivots;
    for (int r = 0; r < solver.linear_equalities; ++r) {
        std::vector<double> row(solver.rows.begin() + static_cast<std::ptrdiff_t>(r * n),
                                solver.rows.begin() + static_cast<std::ptrdiff_t>((r + 1) * n));
        double rhs = solver.rhs[static_cast<size_t>(r)];
        double size = 0.0;
        for (double v : row) size = std::fmax(size, std::fabs(v));
        const double rhs_size = std::fmax(std::fabs(rhs), 1.0);
        for (size_t b = 0; b < basis.size(); ++b) {
            const double factor = row[pivots[b]];
            if (factor == 0.0) continue;
            for (size_t c = 0; c < n; ++c) row[c] -= factor * basis[b][c];
            rhs -= factor * basis_rhs[b];
        }
        size_t pivot = 0;
        double largest = 0.0;
        for (size_t c = 0; c < n; ++c)
            if (std::fabs(row[c]) > largest) largest = std::fabs(row[c]), pivot = c;
        if (largest <= kDependentRow * size) {
            // The row is a combination of the rows kept: the same rows with another right-hand side
            // leave no point; with the same (within the scale of the numbers) it adds nothing.
            if (std::fabs(rhs) > kDependentRow * std::fmax(rhs_size, size)) out.consistent = false;
            continue;
        }
        const double inverse = 1.0 / row[pivot];
        for (double& v : row) v *= inverse;
        rhs *= inverse;
        row[pivot] = 1.0;
        for (size_t b = 0; b < basis.size(); ++b) {
            const double factor = basis[b][pivot];
            if (factor == 0.0) continue;
            for (size_t c = 0; c < n; ++c) basis[b][c] -= factor * row[c];
            basis[b][pivot] = 0.0;
            basis_rhs[b] -= factor * rhs;
        }
        basis.push_back(std::move(row));
        basis_rhs.push_back(rhs);
        pivots.push_back(pivot);
        out.independent.push_back(r);
    }
    if (out.consistent && basis.size() == n) {
        out.point.assign(n, 0.0);
        for (size_t b = 0; b < n; ++b) out.point[pivots[b]] = basis_rhs[b];
    }
    return out;
}

bool point_is_feasible(qor_nlo_handle* handle, const double* x, double violation) {
    const Solver& solver = *static_cast<const Solver*>(handle->state.solver);
    const qor_nlo_capabilities& cap = handle->capabilities;
    const size_t n = static_cast<size_t>(solver.n);
    for (size_t i = 0; cap.has_bounds && i < n; ++i) {
        if (cap.lower[i] > -kNloNoBound && x[i] < cap.lower[i] - violation * std::fmax(1.0, std::fabs(cap.lower[i])))
            return false;
        if (cap.upper[i] < kNloNoBound && x[i] > cap.upper[i] + violation * std::fmax(1.0, std::fabs(cap.upper[i])))
            return false;
    }
    for (int r = 0; r < solver.linear_rows; ++r) {
        const double* row = &solver.rows[static_cast<size_t>(r) * n];
        double sum = 0.0;
        for (size_t i = 0; i < n; ++i) sum += row[i] * x[i];
        const double slack = violation * std::fmax(1.0, std::fabs(solver.rhs[static_cast<size_t>(r)]));
        if (sum < solver.rhs[static_cast<size_t>(r)] - slack) return false;
        if (r < solver.linear_equalities && sum > solver.rhs[static_cast<size_t>(r)] + slack) return false;
    }
    if (solver.nonlinear_rows > 0) {
        double c = 0.0;
        if (!constraint_at(handle, x, &c)) return false;
        if (c < -violation || (solver.nonlinear_equalities > 0 && c > violation)) return false;
    }
    return true;
}

}  // namespace qor::nlo
