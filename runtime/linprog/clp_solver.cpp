// PROC LINPROG's solver, built as the library libqorclp that the runtime opens on the first
// PROC LINPROG: the programme handed to Clp column by column, always as a minimisation (a MAX
// objective is negated on the way in and its values turned back on the way out), solved by Clp's
// default simplex with presolve, its status mapped to LINPROG's outcomes. Clp's LAPACK may start
// threads when it is loaded; opened late, they start with the ending signals blocked, as every
// thread of qor must (the signal thread removes WORK and the staging files).
#include "runtime/procs/linprog_solve.h"

#include <ClpSimplex.hpp>
#include <CoinError.hpp>
#include <CoinFinite.hpp>

#include <cmath>
#include <new>

namespace qor::runtime {

namespace {

double clp_bound(double value) {
    if (std::isinf(value)) return value > 0 ? COIN_DBL_MAX : -COIN_DBL_MAX;
    return value;
}

LpOutcome outcome_of(const ClpSimplex& model) {
    switch (model.status()) {
        case 0: return LpOutcome::Successful;
        case 1: return LpOutcome::Infeasible;
        case 2: return LpOutcome::Unbounded;
        case 3: return LpOutcome::IterationLimit;
        default: return LpOutcome::Failed;
    }
}

void load(const LpProgramme& p, double sense, ClpSimplex* model) {
    const int n = static_cast<int>(p.columns.size());
    const int m = static_cast<int>(p.constraints.size());
    std::vector<CoinBigIndex> starts(static_cast<size_t>(n) + 1, 0);
    std::vector<int> rows(p.coefficients.size());
    std::vector<double> values(p.coefficients.size());
    for (size_t k = 0; k < p.coefficients.size(); ++k) {
        ++starts[static_cast<size_t>(p.coefficients[k].column) + 1];
        rows[k] = p.coefficients[k].row;
        values[k] = p.coefficients[k].value;
    }
    for (size_t j = 0; j < static_cast<size_t>(n); ++j) starts[j + 1] += starts[j];
    std::vector<double> lower(static_cast<size_t>(n)), upper(static_cast<size_t>(n)), cost(static_cast<size_t>(n));
    for (size_t j = 0; j < static_cast<size_t>(n); ++j) {
        lower[j] = clp_bound(p.columns[j].lower);
        upper[j] = clp_bound(p.columns[j].upper);
        cost[j] = sense * p.columns[j].cost;
    }
    std::vector<double> row_lower(static_cast<size_t>(m)), row_upper(static_cast<size_t>(m));
    for (size_t i = 0; i < static_cast<size_t>(m); ++i) {
        const LpRow& r = p.constraints[i];
        row_lower[i] = r.type == LpRowType::Le ? -COIN_DBL_MAX : r.rhs;
        row_upper[i] = r.type == LpRowType::Ge ? COIN_DBL_MAX : r.rhs;
    }
    model->loadProblem(n, m, starts.data(), rows.data(), values.data(), lower.data(), upper.data(), cost.data(),
                       row_lower.data(), row_upper.data());
}

}  // namespace

}  // namespace qor::runtime

// The library's one entry: solves `p` into `*out`; never throws.
extern "C" __attribute__((visibility("default"))) void qor_clp_solve(const qor::runtime::LpProgramme* programme,
                                                                   long max_iterations,
                                                                   qor::runtime::LpSolution* out) {
    using namespace qor::runtime;
    const LpProgramme& p = *programme;
    LpSolution& s = *out;
    // Clp minimises: a MAX objective goes in negated, and every rate of it comes back negated.
    const double sense = p.objective.type == LpRowType::Max ? -1.0 : 1.0;
    try {
        ClpSimplex model;
        model.setLogLevel(0);
        load(p, sense, &model);
        if (max_iterations > 0) model.setMaximumIterations(static_cast<int>(max_iterations));
        model.initialSolve();
        s.outcome = outcome_of(model);
        s.iterations = model.numberIterations();
        if (s.outcome == LpOutcome::Failed) s.detail = "the simplex method stopped on numerical difficulties";
        if (s.outcome != LpOutcome::Successful) return;
        // The sense turns back every rate of the objective; + 0.0 keeps a zero from reading -0.
        s.objective = sense * model.objectiveValue() + 0.0;
        const size_t n = p.columns.size(), m = p.constraints.size();
        s.values.assign(model.primalColumnSolution(), model.primalColumnSolution() + n);
        s.reduced_costs.resize(n);
        for (size_t j = 0; j < n; ++j) s.reduced_costs[j] = sense * model.dualColumnSolution()[j] + 0.0;
        s.activities.assign(model.primalRowSolution(), model.primalRowSolution() + m);
        s.duals.resize(m);
        for (size_t i = 0; i < m; ++i) s.duals[i] = sense * model.dualRowSolution()[i] + 0.0;
    } catch (const CoinError& e) {
        s = LpSolution{};
        s.detail = e.message();
    } catch (const std::bad_alloc&) {
        s = LpSolution{};
        s.detail = "there is not enough memory to solve it";
    } catch (...) {
        s = LpSolution{};
        s.detail = "the solver failed";
    }
}
