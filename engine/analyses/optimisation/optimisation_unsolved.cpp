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

// The bounds of cell c as the solver completes them: without a bounds data set [0, 1]; the
// nonlinear bridge adds a lower 0 to an upper bound of at least 0 and an upper 1 to a lower bound
// of at most 1, the linear programme a lower 0 to an upper bound and no upper to a lower bound.
void bounds_of(const RSKOPTCONS& cons, int32_t c, bool nonlinear, double* lower, double* upper) {
    const double l = cons.lower != nullptr ? cons.lower[c] : qor::missing();
    const double u = cons.upper != nullptr ? cons.upper[c] : qor::missing();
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

}  // namespace

std::string rsaport_unsolved_cause(const RSKOPTRUN* opt, const RSKOPTINFO* info, double target, int32_t status,
                                   bool nonlinear) {
    const RSKOPTRES& res = opt->res;
    const RSKOPTCONS& cons = res.constraints;
    const int32_t n = res.n;
    std::vector<double> lower(static_cast<size_t>(n)), upper(static_cast<size_t>(n));
    double low_sum = 0.0, high_sum = 0.0;
    for (int32_t c = 0; c < n; ++c) {
        bounds_of(cons, c, nonlinear, &lower[static_cast<size_t>(c)], &upper[static_cast<size_t>(c)]);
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
