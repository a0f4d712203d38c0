// Why a target of an optimisation was left without a solution, in words: bounds that cannot meet
// the budget, a target that no weights within the bounds reach (said only when the solver found
// the problem infeasible or a check here shows it), or the solver's own stop. The warning names
// the target, the analysis, the group and horizon, and the cause, in one line.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "engine/analyses/optimisation/optimisation_run.h"
#include "host/missing.h"
#include "host/nlo_bridge.h"
#include "host/print.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// A sum of bounds this close to the budget 1 meets it: the bounds data set's values are decimals.
constexpr double kBudgetTolerance = 1e-9;

std::string formatted(const char* format, double a, double b = 0.0) {
    char text[200];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

double rsaport_bound_as_written(double bound, bool upper) {
    if (qor::is_missing(bound) || std::fabs(bound) < kNloNoBound) return bound;
    return upper ? kInfinity : -kInfinity;
}

// Without a bounds data set [0, 1]; the nonlinear bridge adds a lower 0 to an upper bound of at
// least 0 and an upper 1 to a lower bound of at most 1, the linear programme a lower 0 to an upper
// bound and no upper to a lower bound.
void rsaport_cell_bounds(const RSKOPTCONS& cons, int32_t c, bool nonlinear, double* lower, double* upper) {
    const double l = cons.lower != nullptr ? rsaport_bound_as_written(cons.lower[c], false) : qor::missing();
    const double u = cons.upper != nullptr ? rsaport_bound_as_written(cons.upper[c], true) : qor::missing();
    const bool has_l = !qor::is_missing(l), has_u = !qor::is_missing(u);
    if (!has_l && !has_u) {
        *lower = 0.0;
        *upper = 1.0;
    } else if (!has_l) {
        *lower = !nonlinear || u >= 0.0 ? 0.0 : -kInfinity;
        *upper = u;
    } else if (!has_u) {
        *lower = l;
        *upper = nonlinear && l <= 1.0 ? 1.0 : kInfinity;
    } else {
        *lower = l;
        *upper = u;
    }
}

namespace {

// The largest mean return of weights within [lower, upper] that sum to 1: every weight at its
// lower bound, the rest of the budget to the cells of the highest means first. Infinite when a
// weight has no lower bound.
double largest_return(const std::vector<double>& lower, const std::vector<double>& upper, const double* means) {
    const size_t n = lower.size();
    std::vector<size_t> order(n);
    for (size_t c = 0; c < n; ++c) order[c] = c;
    // Highest mean first, cells of equal means in their own order; a missing mean goes last.
    const auto mean_of = [means](size_t c) { return std::isnan(means[c]) ? -kInfinity : means[c]; };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return mean_of(a) > mean_of(b); });
    double left = 1.0, best = 0.0;
    for (size_t c = 0; c < n; ++c) {
        // A weight without lower bound can fund the others without end.
        if (!std::isfinite(lower[c])) return kInfinity;
        left -= lower[c];
        best += lower[c] * means[c];
    }
    for (size_t c : order) {
        if (left <= 0.0) break;
        const double room = upper[c] - lower[c];
        const double take = room < left ? room : left;
        best += take * means[c];
        left -= take;
    }
    return best;
}

// A risk measure's name with its article.
const char* measure_name(int32_t measure) {
    switch (measure) {
    case 2: return "a standard deviation";
    case 3: return "an expected shortfall";
    case 4: return "a value at risk";
    default: return "a return";
    }
}

// A measure's name with the definite article.
const char* the_measure(int32_t measure) {
    switch (measure) {
    case 2: return "the standard deviation";
    case 3: return "the expected shortfall";
    case 4: return "the value at risk";
    default: return "the return";
    }
}

// An objective that improves without end, in words; `solver` names who found it.
std::string unbounded(const char* solver, int32_t objective, const std::string& within) {
    return std::string(solver) + " is unbounded: weights " + within + " make " + the_measure(objective) +
           (objective == 1 ? " as large" : " as low") + " as any value, so there is no optimum";
}

// The linear programme's stop in words, for a status that is no infeasibility.
std::string programme_stop(int32_t status, int32_t objective, const std::string& within) {
    switch (status) {
    case RSKOPT_LP_UNBOUNDED: return unbounded("the linear programme", objective, within);
    case RSKOPT_LP_ITERATION_LIMIT: return "the linear programme solver reached its iteration limit first";
    case RSKOPT_LP_FAILED: return "the linear programme solver stopped on numerical difficulties";
    default: return "the linear programme step ended without a status or without its output data sets";
    }
}

// The nonlinear solver's stop in words, for a status that is no infeasibility.
std::string solver_stop(int32_t status, int32_t objective, const std::string& within) {
    switch (status) {
    case QOR_NLO_ITERATION_LIMIT: return "the nonlinear solver reached its iteration limit (MAXITER=) first";
    case QOR_NLO_FUNCTION_LIMIT: return "the nonlinear solver reached its limit of function calls (MAXFUNC=) first";
    case QOR_NLO_TIME_LIMIT: return "the nonlinear solver reached its time limit (MAXTIME=) first";
    case QOR_NLO_UNBOUNDED:
        return unbounded("the problem", objective, within) + " (the nonlinear solver's weights grew past 1e10)";
    case QOR_NLO_NUMERICAL_FAILURE: return "the nonlinear solver could not make progress from its start";
    case QOR_NLO_MODULE_FAILURE:
        return "the nonlinear bridge failed (a callback failed, memory ran out, or the solver stopped on an internal "
               "error)";
    default: return "the nonlinear solver stopped without a solution (status " + std::to_string(status) + ")";
    }
}

// The equality rows of the LINCON= data set that contradict each other (with the budget, when
// it takes part), named in a list ("A, B and the budget"); empty when they agree. Gauss-Jordan
// elimination in the rows' order, each row reduced remembering which given rows it combines: the first
// row whose coefficients vanish but whose right-hand side does not names itself and those rows.
std::string conflicting_rows(const RSKOPTCONS& cons, int32_t n) {
    constexpr double kDependent = 1e-10;
    // The budget last, so that it is named only where the user's rows alone agree.
    std::vector<int32_t> given;  // the constraint index, -1 the budget
    for (int32_t i = 0; i < cons.count; ++i)
        if (cons.type[i] == RSKOPT_CON_EQ) given.push_back(i);
    given.push_back(-1);
    const size_t rows = given.size(), cells = static_cast<size_t>(n);
    struct Reduced {
        std::vector<double> row, combination;
        double rhs;
        size_t pivot;
    };
    std::vector<Reduced> basis;
    for (size_t r = 0; r < rows; ++r) {
        Reduced now{std::vector<double>(cells, given[r] < 0 ? 1.0 : 0.0), std::vector<double>(rows, 0.0),
                    given[r] < 0 ? 1.0 : cons.rhs[given[r]], 0};
        now.combination[r] = 1.0;
        for (int32_t e = 0; given[r] >= 0 && e < cons.coefficients; ++e)
            if (cons.coefficient_row[e] == given[r]) now.row[static_cast<size_t>(cons.coefficient_cell[e])] += cons.coefficient_value[e];
        double size = 0.0;
        for (double v : now.row) size = std::fmax(size, std::fabs(v));
        const double rhs_size = std::fmax(1.0, std::fabs(now.rhs));
        for (const Reduced& b : basis) {
            const double factor = now.row[b.pivot];
            if (factor == 0.0) continue;
            for (size_t c = 0; c < cells; ++c) now.row[c] -= factor * b.row[c];
            for (size_t k = 0; k < rows; ++k) now.combination[k] -= factor * b.combination[k];
            now.rhs -= factor * b.rhs;
        }
        double largest = 0.0;
        for (size_t c = 0; c < cells; ++c)
            if (std::fabs(now.row[c]) > largest) largest = std::fabs(now.row[c]), now.pivot = c;
        if (largest <= kDependent * size) {
            if (std::fabs(now.rhs) <= kDependent * std::fmax(rhs_size, size)) continue;
            std::vector<std::string> names;
            bool budget = false;
            for (size_t k = 0; k < rows; ++k) {
                if (std::fabs(now.combination[k]) <= kDependent) continue;
                if (given[k] < 0) {
                    budget = true;
                    continue;
                }
                std::string name(cons.names[given[k]], kOptConstraintNameBytes);
                name.erase(name.find_last_not_of(' ') + 1);
                names.push_back(name);
            }
            if (budget) names.push_back("the budget");
            std::string list;
            for (size_t k = 0; k < names.size(); ++k)
                list += (k == 0 ? "" : k + 1 == names.size() ? " and " : ", ") + names[k];
            return list;
        }
        const double inverse = 1.0 / now.row[now.pivot];
        for (double& v : now.row) v *= inverse;
        for (double& v : now.combination) v *= inverse;
        now.rhs *= inverse;
        for (Reduced& b : basis) {
            const double factor = b.row[now.pivot];
            if (factor == 0.0) continue;
            for (size_t c = 0; c < cells; ++c) b.row[c] -= factor * now.row[c];
            for (size_t k = 0; k < rows; ++k) b.combination[k] -= factor * now.combination[k];
            b.rhs -= factor * now.rhs;
        }
        basis.push_back(std::move(now));
    }
    return {};
}

}  // namespace

std::string rsaport_unsolved_cause(const RSKOPTRUN* opt, const RSKOPTINFO* info, double target, int32_t status,
                                   bool nonlinear) {
    const RSKOPTRES& res = opt->res;
    const RSKOPTCONS& cons = res.constraints;
    const int32_t n = res.n;
    std::vector<double> lower(static_cast<size_t>(n)), upper(static_cast<size_t>(n));
    double low_sum = 0.0, high_sum = 0.0;
    for (int32_t c = 0; c < n; ++c) {
        rsaport_cell_bounds(cons, c, nonlinear, &lower[static_cast<size_t>(c)], &upper[static_cast<size_t>(c)]);
        if (lower[static_cast<size_t>(c)] > upper[static_cast<size_t>(c)])
            return formatted("the bounds of a cell leave its weight no value (lower %g above upper %g)",
                             lower[static_cast<size_t>(c)], upper[static_cast<size_t>(c)]);
        low_sum += lower[static_cast<size_t>(c)];
        high_sum += upper[static_cast<size_t>(c)];
    }
    if (low_sum > 1.0 + kBudgetTolerance)
        return formatted("the bounds cannot meet the budget: the lower bounds of the weights add up to %g, above 1",
                         low_sum);
    if (high_sum < 1.0 - kBudgetTolerance)
        return formatted("the bounds cannot meet the budget: the upper bounds of the weights add up to %g, below 1",
                         high_sum);
    // Equality rows that contradict each other leave no mix whatever the bounds and the target.
    if ((nonlinear && status == QOR_NLO_INFEASIBLE) || (!nonlinear && status == RSKOPT_LP_INFEASIBLE)) {
        const std::string rows = conflicting_rows(cons, n);
        if (!rows.empty()) return "no weights meet the LINCON= equality rows: " + rows + " contradict each other";
    }
    const std::string within = cons.count > 0 ? "within the bounds and the LINCON= constraints" : "within the bounds";
    // A return target above the largest return the bounds allow (an upper limit with or without
    // the linear constraints), or a negative standard deviation, is out of reach whatever the
    // solver said.
    if (opt->constraint == 1) {
        const double best = largest_return(lower, upper, info->means);
        if (best < target)
            return "the target is out of reach: the largest return within the bounds is " + formatted("%g", best);
    }
    if (target < 0.0 && opt->constraint == 2)
        return "the target is out of reach: a standard deviation is never negative";
    // The value at risk of weights is not convex in them: the search for weights within its limit
    // is local, and ending without them proves nothing. Its programmes have no limit of their own
    // until a mix meets it, so one found infeasible says the bounds and rows leave no mix.
    if (!nonlinear && opt->constraint == 4 && status == RSKOPT_LP_LIMIT_NOT_MET)
        return "the search found no weights " + within + " with a value at risk as low as " + formatted("%g", target) +
               " (the least it found is " + formatted("%g", opt->lp_least_var) +
               "; its search is local: other weights may reach it)";
    if (!nonlinear && opt->constraint == 4 && status == RSKOPT_LP_LIMIT_OUT_OF_REACH)
        return "no weights " + within + " have a value at risk as low as " + formatted("%g", target) +
               " on the run's draws (the exact search proved it; the least the local search found is " +
               formatted("%g", opt->lp_least_var) + ")";
    if (!nonlinear && opt->constraint == 4 && status == RSKOPT_LP_INFEASIBLE)
        return cons.count > 0 ? "no weights within the bounds meet the LINCON= constraints"
                              : "the linear programme was found infeasible, although weights within the bounds "
                                "exist (numerical difficulties)";
    // Otherwise only a solver that found the problem infeasible says the target is out of reach;
    // every other stop is said as the solver's own.
    if (nonlinear && status != QOR_NLO_INFEASIBLE) return solver_stop(status, opt->objective, within);
    if (!nonlinear && status != RSKOPT_LP_INFEASIBLE) return programme_stop(status, opt->objective, within);
    if (opt->constraint == 1) {
        if (cons.count > 0) return "no weights within the bounds meet the LINCON= constraints and the target together";
        return nonlinear ? "the nonlinear solver found no feasible point, although weights within the bounds reach the target"
                         : "the linear programme was found infeasible, although weights within the bounds reach the "
                           "target (numerical difficulties)";
    }
    return "the target is out of reach: no weights " + within + " have " + measure_name(opt->constraint) +
           " as low as " + formatted("%g", target);
}
