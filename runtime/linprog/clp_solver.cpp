// PROC LINPROG's solver, built as the library libqorclp that the runtime opens on the first
// PROC LINPROG: the programme handed to Clp column by column, always as a minimisation (a MAX
// objective is negated on the way in and its values turned back on the way out), solved by Clp's
// simplex with presolve (unscaled first, see solve_model), its status mapped to LINPROG's
// outcomes. Clp's LAPACK may start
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

// The first try: no scaling, presolve, and primal and dual tolerances of 1e-9. Clp's own scaling
// and its tolerances of 1e-7 suit programmes whose numbers are near 1; the scenario programmes of
// the optimisation analysis hold returns near 0.01 and costs near 1/(alpha m), where the scaled
// dual simplex took fifteen times longer and ended 2e-4 (relative) off the optimum, with rows
// violated once unscaled.
constexpr double kTolerance = 1e-9;

// Clp's answer is usable as it stands: solved cleanly, or a clear infeasible, unbounded or
// iteration-limit outcome. Numerical difficulties, or an optimum of the scaled programme that
// violates rows of the unscaled one (secondary status 2 to 4), are not.
bool settled(const ClpSimplex& model) {
    if (model.status() == 0) return model.secondaryStatus() == 0;
    return model.status() >= 1 && model.status() <= 3;
}

// Solves into *model: the first try, and when it does not settle, again from the start with
// Clp's scaling and tolerances, the unscaled violations then removed by the primal simplex.
void solve_model(const LpProgramme& p, double sense, long max_iterations, ClpSimplex* model) {
    load(p, sense, model);
    model->scaling(0);
    model->setPrimalTolerance(kTolerance);
    model->setDualTolerance(kTolerance);
    if (max_iterations > 0) model->setMaximumIterations(static_cast<int>(max_iterations));
    model->initialSolve();
    if (settled(*model)) return;
    ClpSimplex again;
    again.setLogLevel(0);
    load(p, sense, &again);
    if (max_iterations > 0) again.setMaximumIterations(static_cast<int>(max_iterations));
    again.initialSolve();
    if (again.status() == 0 && again.secondaryStatus() >= 2 && again.secondaryStatus() <= 4) again.primal(1);
    *model = again;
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
        solve_model(p, sense, max_iterations, &model);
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
