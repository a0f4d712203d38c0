// The estimation under BOUNDS and nonlinear RESTRICT statements. The fit's objective (the sum of
// squares in the stage's metric) is minimised by the nonlinear optimisation bridge, the module
// the optimisation analysis solves through (docs/optimisation.md): bounds as the solver's
// bounds, linear restrictions as its equality rows, a nonlinear restriction as its nonlinear
// equality. The solver ends on an interior-point approximation; the estimates are then settled
// exactly on the constraints that hold there with equality, by Newton steps on the conditions of
// a minimum under them, so that a bound that binds gives the same estimates as the restriction
// to it.
#include "runtime/model/model_fit_constrained.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "host/model.h"
#include "host/nlo_bridge.h"
#include "host/print.h"
#include "runtime/model/model_fit_algebra.h"

namespace qor::model {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int kSettleSteps = 50;
constexpr double kSolverTolerance = 1e-10;
// a parameter this close to a bound (relative to 1 + |bound|) after the solver is taken to be at it
constexpr double kAtBound = 1e-7;

FitNames parameters_only(const Problem& p) {
    FitNames names;
    names.parameters = p.names.parameters;
    names.parameter_count = p.k;
    return names;
}

// A bound's operand: the index of the parameter it names (>= 0), or -1 with the number it is.
// False when it is neither.
bool bound_operand(const Problem& p, const Expression& e, int* parameter, double* number) {
    *parameter = -1;
    if (e.kind == Node::Name) {
        const auto found = p.names.parameters.find(e.name);
        if (found == p.names.parameters.end()) return false;
        *parameter = found->second;
        return true;
    }
    const FitNames nothing;
    Dual d;
    if (!unknown_name(e, nothing).empty() || !evaluate(e, nothing, 0, nullptr, &d)) return false;
    *number = d.value;
    return std::isfinite(*number);
}

// What the bridge's callbacks reach through the handle's owner pointer.
struct Solve {
    const Problem* p;
    const FitObjective* objective;
    double scale;                      // the objective is divided by its size at the start
    const StatementItem* restriction;  // the nonlinear restriction, or null
    std::vector<double> point, gradient, curvature;
    bool out_of_memory = false;        // a callback's allocation failed: the fit fails with 421/3014
};

Solve& solve_of(qor_nlo_handle* h) { return *static_cast<Solve*>(h->options.owner); }

void take_point(qor_nlo_handle* h, Solve& s) { s.point.assign(h->state.x, h->state.x + h->state.n); }

int objective_value_at(qor_nlo_handle* h) {
    Solve& s = solve_of(h);
    take_point(h, s);
    double f = 0.0;
    if (!(*s.objective)(s.point, &f, nullptr, nullptr)) return 1;
    h->state.f = f * s.scale;
    return 0;
}

int objective_gradient_at(qor_nlo_handle* h) {
    Solve& s = solve_of(h);
    take_point(h, s);
    double f = 0.0;
    if (!(*s.objective)(s.point, &f, &s.gradient, nullptr)) return 1;
    h->state.f = f * s.scale;
    for (size_t i = 0; i < s.gradient.size(); ++i) h->state.gradient[i] = s.gradient[i] * s.scale;
    return 0;
}

int objective_hessian_at(qor_nlo_handle* h) {
    Solve& s = solve_of(h);
    take_point(h, s);
    double f = 0.0;
    if (!(*s.objective)(s.point, &f, &s.gradient, &s.curvature)) return 1;
    h->state.f = f * s.scale;
    for (size_t i = 0; i < s.gradient.size(); ++i) h->state.gradient[i] = s.gradient[i] * s.scale;
    for (size_t i = 0; i < s.curvature.size(); ++i) h->state.hessian[i] = s.curvature[i] * s.scale;
    return 0;
}

int restriction_constraint_at(qor_nlo_handle* h) {
    Solve& s = solve_of(h);
    take_point(h, s);
    std::vector<double> gradient;
    if (!restriction_value(*s.p, *s.restriction, s.point, &h->state.constraint, &gradient)) return 1;
    return 0;
}

int restriction_jacobian_at(qor_nlo_handle* h) {
    Solve& s = solve_of(h);
    take_point(h, s);
    std::vector<double> gradient;
    if (!restriction_value(*s.p, *s.restriction, s.point, &h->state.constraint, &gradient)) return 1;
    for (size_t i = 0; i < gradient.size(); ++i) h->state.jacobian[i] = gradient[i];
    return 0;
}

// The callbacks as the bridge calls them: no exception crosses the solver; a failed allocation
// fails the point and is remembered.
template <int (*callback)(qor_nlo_handle*)>
int guarded(qor_nlo_handle* h) {
    try {
        return callback(h);
    } catch (const std::bad_alloc&) {
        solve_of(h).out_of_memory = true;
        return 1;
    }
}

int linear_row(qor_nlo_handle* h, int row, double* coefficients, double* rhs) {
    const Problem& p = *solve_of(h).p;
    for (int c = 0; c < p.k; ++c) coefficients[c] = p.restriction_rows[static_cast<size_t>(row * p.k + c)];
    *rhs = p.restriction_values[static_cast<size_t>(row)];
    return 0;
}

// Runs the bridge from theta. QOR_NLO_* status; theta holds its solution when the status is 0 or
// above. -100 when the bridge cannot be loaded (logged by the loader).
int run_bridge(const Problem& p, const FitObjective& objective, int max_iterations, std::vector<double>* theta,
               int* iterations) {
    Solve solve{&p, &objective, 1.0, p.nonlinear_restrictions.empty() ? nullptr : p.nonlinear_restrictions[0], {}, {}, {}};
    double start = 0.0;
    if (objective(*theta, &start, nullptr, nullptr) && start != 0.0 && std::isfinite(start))
        solve.scale = 1.0 / std::fabs(start);
    qor_nlo_handle h{};
    if (qor_nlo_load(kNloBridgeModule, &h) != 0) return -100;
    qor_nlo_capabilities& caps = h.capabilities;
    caps.word = QOR_NLO_OBJECTIVE | QOR_NLO_GRADIENT | QOR_NLO_HESSIAN;
    caps.objective = &guarded<objective_value_at>;
    caps.gradient = &guarded<objective_gradient_at>;
    caps.hessian = &guarded<objective_hessian_at>;
    if (p.bounded) {
        caps.word |= QOR_NLO_BOUNDS;
        caps.has_bounds = 1;
        caps.lower = p.lower.data();
        caps.upper = p.upper.data();
    }
    if (p.restrictions > 0) {
        caps.word |= QOR_NLO_LINEAR;
        caps.has_linear = 1;
        caps.linear_equalities = p.restrictions;
        caps.linear_rows = p.restrictions;
        caps.pass_lincon = &linear_row;
    }
    if (solve.restriction != nullptr) {
        caps.word |= QOR_NLO_NONLINEAR | QOR_NLO_JACOBIAN;
        caps.has_nonlinear = 1;
        caps.nonlinear_equalities = 1;
        caps.nonlinear_rows = 1;
        caps.constraint = &guarded<restriction_constraint_at>;
        caps.jacobian = &guarded<restriction_jacobian_at>;
    }
    // the start inside the bounds
    std::vector<double> solution(*theta);
    for (int i = 0; p.bounded && i < p.k; ++i)
        solution[static_cast<size_t>(i)] =
            std::min(std::max(solution[static_cast<size_t>(i)], p.lower[static_cast<size_t>(i)]), p.upper[static_cast<size_t>(i)]);
    h.options.control &= ~1;
    h.options.owner = &solve;
    h.options.minimise = 1;
    h.options.difference = 1;
    h.options.n = p.k;
    h.options.solution = solution.data();
    h.options.technique = QOR_NLO_TECH_NEWTON;
    h.options.max_iterations = std::max(max_iterations, 3000);
    h.options.gconv = kSolverTolerance;
    h.options.print_level = 0;
    int status = QOR_NLO_MODULE_FAILURE;
    if (h.entries.initialise(&h) == 0) status = h.entries.run(&h);
    *iterations += h.state.iterations;
    h.entries.release(&h);
    if (solve.out_of_memory) throw std::bad_alloc();
    if (status >= 0) *theta = solution;
    return status;
}

// The constraints held with equality: rows (count x k) and their values at theta (0 when met).
bool equality_conditions(const Problem& p, const std::vector<int>& active, const std::vector<double>& theta,
                         std::vector<double>* rows, std::vector<double>* values) {
    const size_t k = static_cast<size_t>(p.k);
    rows->clear();
    values->clear();
    for (int i = 0; i < p.restrictions; ++i) {
        double value = -p.restriction_values[static_cast<size_t>(i)];
        for (size_t c = 0; c < k; ++c) {
            const double coefficient = p.restriction_rows[static_cast<size_t>(i) * k + c];
            rows->push_back(coefficient);
            value += coefficient * theta[c];
        }
        values->push_back(value);
    }
    for (size_t i = 0; i < k; ++i) {
        if (active[i] == 0) continue;
        for (size_t c = 0; c < k; ++c) rows->push_back(c == i ? 1.0 : 0.0);
        values->push_back(theta[i] - (active[i] > 0 ? p.upper[i] : p.lower[i]));
    }
    for (const StatementItem* item : p.nonlinear_restrictions) {
        double value = 0.0;
        std::vector<double> gradient;
        if (!restriction_value(p, *item, theta, &value, &gradient)) return false;
        rows->insert(rows->end(), gradient.begin(), gradient.end());
        values->push_back(value);
    }
    return true;
}

// Newton steps on the conditions of a minimum under the constraints held with equality:
// [H C'; C 0] [d; l] = [-g; -c]. On success theta is settled and multipliers holds l.
bool settle(const Problem& p, const FitObjective& objective, const std::vector<int>& active, double convergence,
            std::vector<double>* theta, std::vector<double>* multipliers) {
    const int k = p.k;
    std::vector<double> rows, values, gradient, curvature;
    for (int step = 0; step < kSettleSteps; ++step) {
        double f = 0.0;
        if (!objective(*theta, &f, &gradient, &curvature)) return false;
        if (!equality_conditions(p, active, *theta, &rows, &values)) return false;
        const int r = static_cast<int>(values.size()), n = k + r;
        std::vector<double> system(static_cast<size_t>(n * n), 0.0), rhs(static_cast<size_t>(n), 0.0);
        for (int i = 0; i < k; ++i) {
            for (int j = 0; j < k; ++j) system[static_cast<size_t>(i * n + j)] = curvature[static_cast<size_t>(i * k + j)];
            rhs[static_cast<size_t>(i)] = -gradient[static_cast<size_t>(i)];
        }
        for (int i = 0; i < r; ++i) {
            for (int j = 0; j < k; ++j) {
                const double v = rows[static_cast<size_t>(i * k + j)];
                system[static_cast<size_t>((k + i) * n + j)] = v;
                system[static_cast<size_t>(j * n + k + i)] = v;
            }
            rhs[static_cast<size_t>(k + i)] = -values[static_cast<size_t>(i)];
        }
        if (!lu_solve(system, n, rhs)) return false;
        bool small = true;
        for (int i = 0; i < k; ++i) {
            const double d = rhs[static_cast<size_t>(i)];
            if (std::fabs(d) > convergence * (std::fabs((*theta)[static_cast<size_t>(i)]) + convergence)) small = false;
            (*theta)[static_cast<size_t>(i)] += d;
        }
        multipliers->assign(rhs.begin() + k, rhs.end());
        if (small) return true;
    }
    return false;
}

}  // namespace

bool read_bounds(const qor_model_source& source, Problem* p) {
    const size_t k = static_cast<size_t>(p->k);
    p->lower.assign(k, -kInfinity);
    p->upper.assign(k, kInfinity);
    for (const Statement& s : source.statements) {
        if (s.kind != StatementKind::Bounds) continue;
        p->bounded = true;
        for (const StatementItem& item : s.items) {
            const Expression* left = item.left.get();
            for (const BoundComparison& comparison : item.comparisons) {
                const Expression* right = comparison.operand.get();
                int left_parameter = -1, right_parameter = -1;
                double left_number = 0.0, right_number = 0.0;
                if (!bound_operand(*p, *left, &left_parameter, &left_number) ||
                    !bound_operand(*p, *right, &right_parameter, &right_number) ||
                    (left_parameter >= 0) == (right_parameter >= 0)) {
                    xpslog("%1zThe BOUNDS statement at line %i compares what is not an estimated parameter with a "
                           "number: each comparison of a bound sets one parameter against one number.", s.line);
                    return false;
                }
                // parameter <= number sets an upper bound, parameter >= number a lower one
                const bool less = comparison.compare[0] == '<';
                const int parameter = left_parameter >= 0 ? left_parameter : right_parameter;
                const double number = left_parameter >= 0 ? right_number : left_number;
                const bool upper = left_parameter >= 0 ? less : !less;
                double& bound = upper ? p->upper[static_cast<size_t>(parameter)] : p->lower[static_cast<size_t>(parameter)];
                bound = upper ? std::min(bound, number) : std::max(bound, number);
                left = right;
            }
        }
    }
    for (const auto& [name, index] : p->names.parameters)
        if (p->lower[static_cast<size_t>(index)] > p->upper[static_cast<size_t>(index)]) {
            xpslog("%1zThe bounds of %s leave it no value: its lower bound %g is above its upper bound %g.",
                   name.c_str(), p->lower[static_cast<size_t>(index)], p->upper[static_cast<size_t>(index)]);
            return false;
        }
    return true;
}

bool restriction_value(const Problem& p, const StatementItem& item, const std::vector<double>& theta, double* value,
                       std::vector<double>* gradient) {
    const FitNames names = parameters_only(p);
    Dual left;
    if (!evaluate(*item.left, names, 0, theta.data(), &left)) return false;
    if (item.right) {
        Dual right;
        if (!evaluate(*item.right, names, 0, theta.data(), &right)) return false;
        left.value -= right.value;
        for (size_t i = 0; i < left.slope.size(); ++i) left.slope[i] -= right.slope[i];
    }
    *value = left.value;
    gradient->assign(left.slope.begin(), left.slope.begin() + p.k);
    return std::isfinite(*value);
}

int minimise_constrained(Problem* p, const FitObjective& objective, int max_iterations, double convergence,
                         std::vector<double>* theta, int* iterations) {
    const size_t k = static_cast<size_t>(p->k);
    if (p->lower.size() != k) {
        p->lower.assign(k, -kInfinity);
        p->upper.assign(k, kInfinity);
    }
    const int status = run_bridge(*p, objective, max_iterations, theta, iterations);
    if (status == -100) {
        xpslog("%1zThe fit needs the nonlinear solver for its BOUNDS or nonlinear RESTRICT statements, and the "
               "solver could not be loaded.");
        return QOR_MODFIT_BAD_REQUEST;
    }
    if (status == QOR_NLO_INFEASIBLE) {
        xpslog("%1zNo values of the parameters meet the BOUNDS and RESTRICT statements together.");
        return QOR_MODFIT_BAD_REQUEST;
    }
    if (status < 0) {
        xpslog("%1zThe nonlinear solver found no minimum under the BOUNDS and RESTRICT statements (status %i).", status);
        return QOR_MODFIT_NOT_CONVERGED;
    }
    // the bounds that hold at the solver's point, then exact estimates under them; a bound whose
    // multiplier says the objective falls away from it is let go, and a parameter that settles
    // beyond a bound is held at it, until the set no longer changes
    std::vector<int> active(k, 0);
    for (size_t i = 0; i < k; ++i) {
        const double t = (*theta)[i];
        if (std::isfinite(p->lower[i]) && t - p->lower[i] <= kAtBound * (1.0 + std::fabs(p->lower[i]))) active[i] = -1;
        else if (std::isfinite(p->upper[i]) && p->upper[i] - t <= kAtBound * (1.0 + std::fabs(p->upper[i]))) active[i] = 1;
    }
    std::vector<double> settled, multipliers, gradient, curvature;
    for (size_t round = 0; round <= 2 * k + 1; ++round) {
        settled = *theta;
        if (!settle(*p, objective, active, convergence, &settled, &multipliers)) break;
        bool changed = false;
        double f = 0.0;
        if (!objective(settled, &f, &gradient, &curvature)) break;
        size_t row = static_cast<size_t>(p->restrictions);
        for (size_t i = 0; i < k; ++i) {
            if (active[i] == 0) {
                if (settled[i] < p->lower[i]) active[i] = -1, changed = true;
                else if (settled[i] > p->upper[i]) active[i] = 1, changed = true;
                continue;
            }
            // stationarity g + C' l = 0: at a lower bound l <= 0, at an upper bound l >= 0
            const double l = multipliers[row++];
            const double pull = l / std::max(curvature[i * k + i], 1e-300);
            const double bound = active[i] > 0 ? p->upper[i] : p->lower[i];
            if (pull * active[i] < -kAtBound * (1.0 + std::fabs(bound))) active[i] = 0, changed = true;
        }
        if (changed) continue;
        // exactly on its bound: the Newton steps leave a rounding error
        for (size_t i = 0; i < k; ++i)
            if (active[i] != 0) settled[i] = active[i] > 0 ? p->upper[i] : p->lower[i];
        *theta = settled;
        p->active_bounds = active;
        return QOR_MODFIT_DONE;
    }
    // the solver's own point stands when it cannot be settled
    p->active_bounds = active;
    for (size_t i = 0; i < k; ++i)
        if (active[i] != 0) (*theta)[i] = active[i] > 0 ? p->upper[i] : p->lower[i];
    return QOR_MODFIT_DONE;
}

bool binding_rows(const Problem& p, const std::vector<double>& theta, std::vector<double>* rows, int* count) {
    std::vector<double> values;
    std::vector<int> active = p.active_bounds;
    active.resize(static_cast<size_t>(p.k), 0);
    if (!equality_conditions(p, active, theta, rows, &values)) return false;
    *count = static_cast<int>(values.size());
    return true;
}

}  // namespace qor::model
