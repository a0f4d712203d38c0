// One solve on the interior-point solver: the handle's problem as a dense nonlinear programme
// (linear rows first, then the nonlinear constraint), the technique's solver settings, the
// per-iteration check of the limits and convergence options the solver does not have, and the
// mapping of the solver's outcome to the bridge's run status.
#include "runtime/nlobridge/ipopt_problem.h"

#include <IpIpoptApplication.hpp>
#include <IpIpoptData.hpp>
#include <IpIteratesVector.hpp>
#include <IpTNLP.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/nlobridge/bridge_solver.h"
#include "runtime/nlobridge/equality_rows.h"

namespace qor::nlo {

namespace {

using Ipopt::Index;
using Ipopt::Number;

// The solver's bound for "no bound": its own default, which the bridge keeps documented as ours.
constexpr double kSolverInfinity = 2e19;

// A weight is a fraction of the book's value: iterates with a weight beyond this in magnitude
// have left every portfolio behind, and the objective improves along them without end (a cell
// without an upper bound funded by one without a lower bound at no cost in risk). The solver stops
// there as diverging, where its own threshold (1e20) let it step on until its iteration limit, or
// end "solved" at weights of 1e15.
constexpr double kDivergingIterate = 1e10;

// Feasibility a point must have before a convergence option may stop the solver on it.
constexpr double kFeasibleViolation = 1e-8;

// A differenced objective that has not improved its best feasible value by more than this
// (relative) in this many feasible iterations sits on a kink: the solver's steps there are
// too short to change the point, and its optimality measure never reaches its tolerance.
constexpr double kStallImprovement = 1e-9;
constexpr int kStallIterations = 30;

class BridgeProblem : public Ipopt::TNLP {
public:
    explicit BridgeProblem(qor_nlo_handle* handle)
        : handle_(handle), solver_(static_cast<Solver*>(handle->state.solver)) {}

    bool get_nlp_info(Index& n, Index& m, Index& nnz_jac_g, Index& nnz_h_lag,
                      IndexStyleEnum& index_style) override {
        n = solver_->n;
        m = solver_->linear_rows + solver_->nonlinear_rows;
        nnz_jac_g = m * n;
        nnz_h_lag = n * (n + 1) / 2;
        index_style = C_STYLE;
        return true;
    }

    bool get_bounds_info(Index n, Number* x_l, Number* x_u, Index m, Number* g_l, Number* g_u) override {
        const qor_nlo_capabilities& cap = handle_->capabilities;
        for (Index i = 0; i < n; ++i) {
            x_l[i] = -kSolverInfinity;
            x_u[i] = kSolverInfinity;
            if (cap.has_bounds) {
                if (cap.lower[i] > -kNloNoBound) x_l[i] = cap.lower[i];
                if (cap.upper[i] < kNloNoBound) x_u[i] = cap.upper[i];
            }
        }
        for (Index r = 0; r < m; ++r) {
            bool linear = r < solver_->linear_rows;
            bool equality = linear ? r < solver_->linear_equalities : solver_->nonlinear_equalities > 0;
            g_l[r] = linear ? solver_->rhs[r] : 0.0;
            g_u[r] = equality ? g_l[r] : kSolverInfinity;
        }
        return true;
    }

    bool get_starting_point(Index n, bool init_x, Number* x, bool, Number*, Number*, Index, bool,
                            Number*) override {
        if (init_x) std::memcpy(x, handle_->options.solution, sizeof(Number) * n);
        return true;
    }

    bool eval_f(Index n, const Number* x, bool, Number& obj_value) override {
        ++solver_->function_calls;
        if (!objective_at(handle_, x, &obj_value)) return false;
        if (solver_->kinked && obj_value < (solver_->has_best ? solver_->best_objective : kSolverInfinity) &&
            feasible(n, x)) {
            solver_->has_best = true;
            solver_->best_objective = obj_value;
            solver_->best_point.assign(x, x + n);
        }
        return true;
    }

    bool eval_grad_f(Index, const Number* x, bool, Number* grad_f) override {
        return gradient_at(handle_, x, grad_f);
    }

    bool eval_g(Index n, const Number* x, bool, Index m, Number* g) override {
        for (int r = 0; r < solver_->linear_rows; ++r) {
            const double* row = &solver_->rows[static_cast<size_t>(r) * n];
            double sum = 0;
            for (Index i = 0; i < n; ++i) sum += row[i] * x[i];
            g[r] = sum;
        }
        if (m > solver_->linear_rows) return constraint_at(handle_, x, &g[solver_->linear_rows]);
        return true;
    }

    bool eval_jac_g(Index n, const Number* x, bool, Index m, Index, Index* iRow, Index* jCol,
                    Number* values) override {
        if (!values) {
            for (Index r = 0, k = 0; r < m; ++r)
                for (Index i = 0; i < n; ++i, ++k) {
                    iRow[k] = r;
                    jCol[k] = i;
                }
            return true;
        }
        size_t linear = static_cast<size_t>(solver_->linear_rows) * n;
        // A problem with no linear rows has no row storage to copy (its data pointer is null).
        if (linear > 0) std::memcpy(values, solver_->rows.data(), sizeof(Number) * linear);
        if (m > solver_->linear_rows) return constraint_gradient_at(handle_, x, values + linear);
        return true;
    }

    // The lower triangle of obj_factor * H(f) + lambda * H(c), row by row.
    bool eval_h(Index n, const Number* x, bool, Number obj_factor, Index m, const Number* lambda, bool,
                Index, Index* iRow, Index* jCol, Number* values) override {
        if (!values) {
            for (Index i = 0, k = 0; i < n; ++i)
                for (Index j = 0; j <= i; ++j, ++k) {
                    iRow[k] = i;
                    jCol[k] = j;
                }
            return true;
        }
        std::vector<double> full(static_cast<size_t>(n) * n, 0.0);
        if (obj_factor != 0 && !objective_hessian_at(handle_, x, full.data())) return false;
        for (double& v : full) v *= obj_factor;
        if (m > solver_->linear_rows && lambda[solver_->linear_rows] != 0) {
            std::vector<double> part(static_cast<size_t>(n) * n, 0.0);
            if (!constraint_hessian_at(handle_, x, part.data())) return false;
            double weight = lambda[solver_->linear_rows];
            for (size_t k = 0; k < part.size(); ++k) full[k] += weight * part[k];
        }
        for (Index i = 0, k = 0; i < n; ++i)
            for (Index j = 0; j <= i; ++j, ++k) values[k] = full[static_cast<size_t>(i) * n + j];
        return true;
    }

    // Limits and convergence options the solver has no setting for, checked once an iteration.
    bool intermediate_callback(Ipopt::AlgorithmMode, Index iter, Number obj_value, Number inf_pr,
                               Number inf_du, Number mu, Number d_norm, Number, Number, Number alpha_pr,
                               Index, const Ipopt::IpoptData* ip_data,
                               Ipopt::IpoptCalculatedQuantities*) override {
        const qor_nlo_options& o = handle_->options;
        solver_->iterations = iter;
        char line[160];
        std::snprintf(line, sizeof line, "%5d %14.6e %11.3e %11.3e %10.2e %10.2e %8.4f", iter, obj_value,
                      inf_pr, inf_du, mu, d_norm, alpha_pr);
        solver_->history.push_back(line);

        if (o.max_function_calls > 0 && solver_->function_calls >= o.max_function_calls)
            return stop(StopReason::function_limit);
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - solver_->started).count();
        if (o.max_time > 0 && seconds >= o.max_time) return stop(StopReason::time_limit);

        bool feasible = inf_pr <= kFeasibleViolation;
        if (feasible && obj_value <= o.absconv) return stop(StopReason::converged);
        if (solver_->kinked && feasible && solver_->has_best) {
            const double best = solver_->best_objective;
            const bool improved = !solver_->has_stall_mark ||
                                  best < solver_->stall_mark - kStallImprovement * std::fmax(std::fabs(best), 1.0);
            if (improved) {
                solver_->stall_mark = best;
                solver_->has_stall_mark = true;
                solver_->stalled_iterations = 0;
            } else if (++solver_->stalled_iterations >= kStallIterations) {
                return stop(StopReason::stalled);
            }
        }
        if (feasible && iter > 0 && solver_->has_last_objective) {
            double change = std::fabs(obj_value - solver_->last_objective);
            if (o.absfconv > 0 && change <= o.absfconv) return stop(StopReason::converged);
            if (o.fconv > 0 && change <= o.fconv * std::fmax(std::fabs(solver_->last_objective), 1e-12))
                return stop(StopReason::converged);
            double step = alpha_pr * d_norm;
            if (o.absxconv > 0 && step <= o.absxconv) return stop(StopReason::converged);
            if (o.xconv > 0 && ip_data && IsValid(ip_data->curr())) {
                double size = std::fmax(ip_data->curr()->x()->Amax(), 1.0);
                if (step <= o.xconv * size) return stop(StopReason::converged);
            }
        }
        solver_->last_objective = obj_value;
        solver_->has_last_objective = true;
        return true;
    }

    void finalize_solution(Ipopt::SolverReturn status, Index n, const Number* x, const Number* z_L,
                           const Number* z_U, Index m, const Number* g, const Number* lambda,
                           Number obj_value, const Ipopt::IpoptData*,
                           Ipopt::IpoptCalculatedQuantities*) override {
        outcome_ = status;
        if (x) std::memcpy(handle_->options.solution, x, sizeof(Number) * n);
        handle_->state.final_objective = obj_value;
        if (m > solver_->linear_rows && g) handle_->state.final_constraint = g[solver_->linear_rows];
        if (z_L) solver_->z_lower.assign(z_L, z_L + n);
        if (z_U) solver_->z_upper.assign(z_U, z_U + n);
        if (lambda) solver_->lambda.assign(lambda, lambda + m);
        if (g) solver_->row_values.assign(g, g + m);
        finalized_ = true;
    }

    bool finalized() const { return finalized_; }
    Ipopt::SolverReturn outcome() const { return outcome_; }

private:
    // Whether x meets the bounds and the linear rows (the nonlinear constraint too, when there is
    // one) to the bridge's feasibility tolerance.
    bool feasible(Index n, const Number* x) {
        const qor_nlo_capabilities& cap = handle_->capabilities;
        for (Index i = 0; i < n; ++i) {
            if (cap.has_bounds && cap.lower[i] > -kNloNoBound && x[i] < cap.lower[i] - kFeasibleViolation) return false;
            if (cap.has_bounds && cap.upper[i] < kNloNoBound && x[i] > cap.upper[i] + kFeasibleViolation) return false;
        }
        for (int r = 0; r < solver_->linear_rows; ++r) {
            const double* row = &solver_->rows[static_cast<size_t>(r) * n];
            double sum = 0;
            for (Index i = 0; i < n; ++i) sum += row[i] * x[i];
            const double slack = kFeasibleViolation * std::fmax(1.0, std::fabs(solver_->rhs[r]));
            if (sum < solver_->rhs[r] - slack) return false;
            if (r < solver_->linear_equalities && sum > solver_->rhs[r] + slack) return false;
        }
        if (solver_->nonlinear_rows > 0) {
            double c = 0;
            if (!constraint_at(handle_, x, &c)) return false;
            if (c < -kFeasibleViolation || (solver_->nonlinear_equalities > 0 && c > kFeasibleViolation)) return false;
        }
        return true;
    }

    bool stop(StopReason reason) {
        solver_->stop = reason;
        return false;
    }

    qor_nlo_handle* handle_;
    Solver* solver_;
    bool finalized_ = false;
    Ipopt::SolverReturn outcome_ = Ipopt::UNASSIGNED;
};

// The solver settings of a technique. The Newton techniques (2 and 14) take the Hessian of the
// Lagrangian from the callbacks, differencing what they do not give. The quasi-Newton techniques
// (10 and 13) approximate it by limited-memory BFGS only where a first derivative is itself
// differenced (a quantile objective or constraint): the approximation cannot bring a problem of
// analytic first derivatives to its optimality tolerance (a minimum-variance solve over 60 weights
// ended at the solver's acceptable level with a standard deviation 1.6% above the optimum), while
// one differencing of analytic first derivatives (the constraint's Jacobian, linear in the
// weights) is exact to rounding, and a Hessian callback exact.
void set_technique(Ipopt::OptionsList& options, int technique, bool second_order_possible,
                   bool first_order_given) {
    options.SetStringValue("mu_strategy", technique == QOR_NLO_TECH_SMALL_CONSTRAINED ? "adaptive" : "monotone");
    const bool newton = technique == QOR_NLO_TECH_NEWTON || technique == QOR_NLO_TECH_SMALL_CONSTRAINED;
    const bool exact = second_order_possible && (newton || first_order_given);
    options.SetStringValue("hessian_approximation", exact ? "exact" : "limited-memory");
    if (!exact)
        options.SetIntegerValue("limited_memory_max_history",
                                technique == QOR_NLO_TECH_LARGE_QUASI_NEWTON ? 20 : 6);
}

int status_of(Ipopt::SolverReturn outcome, StopReason stop) {
    switch (stop) {
        case StopReason::function_limit: return QOR_NLO_FUNCTION_LIMIT;
        case StopReason::time_limit: return QOR_NLO_TIME_LIMIT;
        case StopReason::converged: return QOR_NLO_SOLVED;
        case StopReason::callback_failed: return QOR_NLO_MODULE_FAILURE;
        case StopReason::stalled: return QOR_NLO_SOLVED_ACCEPTABLE;
        case StopReason::none: break;
    }
    switch (outcome) {
        case Ipopt::SUCCESS: return QOR_NLO_SOLVED;
        case Ipopt::STOP_AT_ACCEPTABLE_POINT:
        case Ipopt::STOP_AT_TINY_STEP:
        case Ipopt::FEASIBLE_POINT_FOUND: return QOR_NLO_SOLVED_ACCEPTABLE;
        case Ipopt::LOCAL_INFEASIBILITY: return QOR_NLO_INFEASIBLE;
        case Ipopt::MAXITER_EXCEEDED: return QOR_NLO_ITERATION_LIMIT;
        case Ipopt::CPUTIME_EXCEEDED: return QOR_NLO_TIME_LIMIT;
        case Ipopt::DIVERGING_ITERATES: return QOR_NLO_UNBOUNDED;
        case Ipopt::RESTORATION_FAILURE:
        case Ipopt::ERROR_IN_STEP_COMPUTATION:
        case Ipopt::INVALID_NUMBER_DETECTED: return QOR_NLO_NUMERICAL_FAILURE;
        default: return QOR_NLO_MODULE_FAILURE;
    }
}

// One solve of the solver's rows as they stand.
int solve_rows(qor_nlo_handle* handle) {
    Solver* solver = static_cast<Solver*>(handle->state.solver);
    const qor_nlo_options& o = handle->options;
    // No console journal: the solver prints nothing of its own; the bridge's tables go to the
    // print file.
    Ipopt::SmartPtr<Ipopt::IpoptApplication> app = new Ipopt::IpoptApplication(false);
    Ipopt::OptionsList& options = *app->Options();
    options.SetIntegerValue("print_level", 0);
    options.SetStringValue("sb", "yes");
    options.SetNumericValue("nlp_lower_bound_inf", -kNloNoBound);
    options.SetNumericValue("nlp_upper_bound_inf", kNloNoBound);
    options.SetIntegerValue("max_iter", o.max_iterations);
    options.SetNumericValue("tol", o.gconv);
    options.SetNumericValue("diverging_iterates_tol", kDivergingIterate);
    options.SetNumericValue("dual_inf_tol", o.absgconv);
    // The solver's acceptable level lets a point off the rows by 1e-2 end the run (weights summing
    // to 0.999861 were answered so): an acceptable point must meet the bounds and rows as a point
    // that a convergence option stops on does.
    options.SetNumericValue("acceptable_constr_viol_tol", kFeasibleViolation);
    // Bounds and rows as given: the solver would otherwise widen them by a relative 1e-8, and a
    // Return target or a weight of 0 is a promise to the caller.
    options.SetNumericValue("bound_relax_factor", 0.0);
    // The linear rows have constant derivatives: the solver evaluates them once.
    if (solver->nonlinear_rows == 0) {
        options.SetStringValue("jac_c_constant", "yes");
        options.SetStringValue("jac_d_constant", "yes");
    }
    bool second_order = handle->options.difference || !needs_differences(handle, true);
    set_technique(options, solver->technique, second_order, !needs_differences(handle, false));
    const qor_nlo_capabilities& cap = handle->capabilities;
    solver->kinked = !cap.gradient && !cap.hessian;
    solver->has_best = solver->has_stall_mark = false;
    solver->stalled_iterations = 0;
    if (app->Initialize() != Ipopt::Solve_Succeeded) return QOR_NLO_MODULE_FAILURE;

    BridgeProblem* problem = new BridgeProblem(handle);
    Ipopt::SmartPtr<Ipopt::TNLP> owner = problem;
    solver->started = std::chrono::steady_clock::now();
    app->OptimizeTNLP(owner);
    if (!problem->finalized()) return QOR_NLO_MODULE_FAILURE;
    handle->state.iterations = solver->iterations;
    // A differenced objective whose solver could not go on (its line search or restoration gave up
    // about a kink) has evaluated feasible points: the best of them is the search's answer, as
    // when it stalls there.
    if (solver->kinked && solver->has_best && solver->stop == StopReason::none &&
        status_of(problem->outcome(), solver->stop) == QOR_NLO_NUMERICAL_FAILURE)
        solver->stop = StopReason::stalled;
    // Stopped on a kink: the answer is the best feasible point evaluated, not the solver's last
    // iterate, which may have stepped off it.
    if (solver->stop == StopReason::stalled) {
        std::memcpy(handle->options.solution, solver->best_point.data(), sizeof(double) * solver->best_point.size());
        handle->state.final_objective = solver->best_objective;
        double c = 0;
        if (solver->nonlinear_rows > 0 && constraint_at(handle, solver->best_point.data(), &c))
            handle->state.final_constraint = c;
    }
    return status_of(problem->outcome(), solver->stop);
}

// Equality rows that fix every weight leave one point: it is the answer when it meets the bounds,
// the other rows and the nonlinear constraint, else there is none. Its values are the callbacks'.
int settle_fixed_point(qor_nlo_handle* handle, const std::vector<double>& x) {
    Solver* solver = static_cast<Solver*>(handle->state.solver);
    const size_t n = x.size();
    if (!point_is_feasible(handle, x.data(), kFeasibleViolation)) return QOR_NLO_INFEASIBLE;
    double f = 0.0, c = 0.0;
    if (!objective_at(handle, x.data(), &f)) return QOR_NLO_MODULE_FAILURE;
    if (solver->nonlinear_rows > 0 && !constraint_at(handle, x.data(), &c)) return QOR_NLO_MODULE_FAILURE;
    std::memcpy(handle->options.solution, x.data(), sizeof(double) * n);
    handle->state.final_objective = f;
    if (solver->nonlinear_rows > 0) handle->state.final_constraint = c;
    handle->state.iterations = solver->iterations = 0;
    const size_t m = static_cast<size_t>(solver->linear_rows + solver->nonlinear_rows);
    solver->row_values.assign(m, 0.0);
    for (size_t r = 0; r < static_cast<size_t>(solver->linear_rows); ++r)
        for (size_t i = 0; i < n; ++i) solver->row_values[r] += solver->rows[r * n + i] * x[i];
    if (solver->nonlinear_rows > 0) solver->row_values[m - 1] = c;
    solver->lambda.assign(m, 0.0);
    solver->z_lower.assign(n, 0.0);
    solver->z_upper.assign(n, 0.0);
    return QOR_NLO_SOLVED;
}

}  // namespace

int solve_with_ipopt(qor_nlo_handle* handle) {
    Solver* solver = static_cast<Solver*>(handle->state.solver);
    const EqualityRows equalities = reduce_equalities(*solver);
    if (!equalities.consistent) return QOR_NLO_INFEASIBLE;
    if (!equalities.point.empty()) return settle_fixed_point(handle, equalities.point);
    const int dropped = solver->linear_equalities - static_cast<int>(equalities.independent.size());
    if (dropped == 0) return solve_rows(handle);
    // The solver sees the independent equality rows and every other row; the rows it did not see
    // are met at its answer (they combine the ones it saw) and get multiplier 0.
    const size_t n = static_cast<size_t>(solver->n);
    std::vector<double> rows = solver->rows, rhs = solver->rhs;
    const int equalities_given = solver->linear_equalities, rows_given = solver->linear_rows;
    std::vector<int> seen(equalities.independent);
    for (int r = equalities_given; r < rows_given; ++r) seen.push_back(r);
    solver->rows.clear();
    solver->rhs.clear();
    for (int r : seen) {
        solver->rows.insert(solver->rows.end(), rows.begin() + static_cast<std::ptrdiff_t>(r * n),
                            rows.begin() + static_cast<std::ptrdiff_t>((r + 1) * n));
        solver->rhs.push_back(rhs[static_cast<size_t>(r)]);
    }
    solver->linear_equalities = static_cast<int>(equalities.independent.size());
    solver->linear_rows = static_cast<int>(seen.size());
    const int status = solve_rows(handle);
    const std::vector<double> lambda = solver->lambda, values = solver->row_values;
    solver->rows = std::move(rows);
    solver->rhs = std::move(rhs);
    solver->linear_equalities = equalities_given;
    solver->linear_rows = rows_given;
    const size_t m = static_cast<size_t>(rows_given + solver->nonlinear_rows);
    solver->lambda.assign(lambda.empty() ? 0 : m, 0.0);
    solver->row_values.assign(values.empty() ? 0 : m, 0.0);
    const double* x = handle->options.solution;
    for (size_t k = 0; k < seen.size() && k < lambda.size(); ++k) solver->lambda[static_cast<size_t>(seen[k])] = lambda[k];
    for (size_t r = 0; !values.empty() && r < static_cast<size_t>(rows_given); ++r)
        for (size_t i = 0; i < n; ++i) solver->row_values[r] += solver->rows[r * n + i] * x[i];
    if (solver->nonlinear_rows > 0 && lambda.size() > seen.size()) solver->lambda[m - 1] = lambda.back();
    if (solver->nonlinear_rows > 0 && values.size() > seen.size()) solver->row_values[m - 1] = values.back();
    return status;
}

}  // namespace qor::nlo
