// Estimation of a model's equations (modfsl): the sample, Gauss-Newton iterations on the
// weighted sum of squares for least squares, seemingly unrelated regression and two-stage least
// squares, linear restrictions in closed form, the parameter covariance, the equation
// statistics, the innovation covariance, ESTIMATE values and TEST results.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "host/missing.h"
#include "host/model.h"
#include "host/print.h"
#include "runtime/model/model_fit_algebra.h"
#include "runtime/model/model_fit_constrained.h"
#include "runtime/model/model_fit_evaluate.h"
#include "runtime/model/model_fit_problem.h"
#include "runtime/model/model_fit_tails.h"

namespace qor::model {

// Evaluates equation q at observation t as a dual number: its value, then its slopes on the k
// parameters followed by those on the endogenous variables. A general-form expression is already
// the residual. A normal-form one becomes y - f, so every slope changes sign and the equation's
// own dependent variable, at slope index k + q.dependent, gains 1.
bool evaluate_row(const Problem& p, const FitEquation& q, int t, const double* theta, Dual* out, bool* not_finite) {
    if (!evaluate(*q.statement->expression, p.names, t, theta, out, not_finite)) return false;
    if (q.general) return true;
    // y - f: the observed value of y moves with y itself
    const double y = q.dependent_column[t];
    // A missing or NaN dependent value makes the row unusable, just like a failed evaluation.
    if (qor::is_missing(y) || std::isnan(y)) return false;
    out->value = y - out->value;
    for (double& s : out->slope) s = -s;
    out->slope[static_cast<size_t>(p.k + q.dependent)] += 1.0;
    return true;
}

// Fills e as rows by equations, the Jacobian at (row * m + j) * k + i, and the endogenous slopes
// at (row * m + j) * m + l. Residuals and parameter slopes carry the square root of the row's
// weight, so sums of squares carry the weight; the endogenous slopes are left unweighted. The
// first row that cannot be evaluated fails the whole call.
bool compute_residuals(const Problem& p, const std::vector<double>& theta, Residuals* r) {
    const size_t rows = p.rows.size(), m = static_cast<size_t>(p.m), k = static_cast<size_t>(p.k);
    r->e.assign(rows * m, 0.0);
    r->jacobian.assign(rows * m * k, 0.0);
    r->endogenous.assign(rows * m * m, 0.0);
    Dual d;
    for (size_t row = 0; row < rows; ++row) {
        const double scale = p.root_weights[row];
        for (size_t j = 0; j < m; ++j) {
            if (!evaluate_row(p, p.equations[j], p.rows[row], theta.data(), &d)) return false;
            const size_t at = row * m + j;
            r->e[at] = scale * d.value;
            for (size_t i = 0; i < k; ++i) r->jacobian[at * k + i] = scale * d.slope[i];
            // Only the first endogenous_count columns are filled. When general-form equations for
            // names that are not endogenous make m larger, the remaining columns stay zero.
            for (size_t l = 0; l < static_cast<size_t>(p.names.endogenous_count); ++l)
                r->endogenous[at * m + l] = d.slope[k + l];
        }
    }
    return true;
}

// Cross products of the residuals over the rows, divided by the rows.
std::vector<double> residual_covariance(const Problem& p, const Residuals& r) {
    // The divisor is the number of rows, not a degrees-of-freedom count. With weights, each
    // residual already carries sqrt w, so each product carries w.
    const size_t m = static_cast<size_t>(p.m), rows = p.rows.size();
    std::vector<double> s(m * m, 0.0);
    for (size_t row = 0; row < rows; ++row)
        for (size_t j = 0; j < m; ++j)
            for (size_t l = 0; l < m; ++l) s[j * m + l] += r.e[row * m + j] * r.e[row * m + l];
    for (double& v : s) v /= static_cast<double>(rows);
    return s;
}

namespace {

constexpr int kDefaultIterations = 100;
constexpr double kDefaultConvergence = 1e-10;
// Step lengths 1, 1/2, ... down to 2^-40 are tried before an iteration gives up.
constexpr int kStepHalvings = 40;
constexpr double kExactFit = 1e-28;   // a sum of squares this far below the start's is zero
// The iteration cap for maximise_likelihood when the request sets none, used in place of
// kDefaultIterations.
constexpr int kLikelihoodIterations = 500;
constexpr double kLogTwoPi = 1.8378770664093454836;   // log(2 pi)

std::string upper(const char* text) {
    std::string out(text != nullptr ? text : "");
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Adds the index of every parameter the expression reads, following any name that has a definition
// into that definition's expression. depth grows only through definitions, so a chain or cycle of
// definitions stops after 64 steps while each expression tree is walked in full.
void reads(const Expression& e, const FitNames& names, std::set<int>* parameters, int depth) {
    if (depth > 64) return;
    if (e.kind == Node::Name) {
        const auto p = names.parameters.find(e.name);
        if (p != names.parameters.end()) parameters->insert(p->second);
        const auto d = names.definitions.find(e.name);
        if (d != names.definitions.end()) reads(*d->second, names, parameters, depth + 1);
    }
    if (e.left) reads(*e.left, names, parameters, depth);
    if (e.right) reads(*e.right, names, parameters, depth);
}

// The metric of the sum of squares: e' W e per row (W m x m), or, for two-stage least squares,
// sum over equations of e_j' P e_j / s_j with the projection P on the instruments.
struct Metric {
    bool projected = false;
    std::vector<double> w;              // m x m, or the scales 1/s_j when projected
};

// P v for a column v over the usable rows.
std::vector<double> project(const Problem& p, const std::vector<double>& v) {
    // P v = Z (Z'Z)^-1 Z' v, where Z holds the weighted instrument rows. First c = Z' v, then a
    // solve with the Cholesky factor of Z'Z that fit_model stores before any stage runs, then Z c.
    const size_t rows = p.rows.size(), n = static_cast<size_t>(p.instrument_count);
    std::vector<double> c(n, 0.0);
    for (size_t row = 0; row < rows; ++row)
        for (size_t i = 0; i < n; ++i) c[i] += p.instruments[row * n + i] * v[row];
    cholesky_solve(p.instrument_factor, p.instrument_count, c);
    std::vector<double> out(rows, 0.0);
    for (size_t row = 0; row < rows; ++row)
        for (size_t i = 0; i < n; ++i) out[row] += p.instruments[row * n + i] * c[i];
    return out;
}

// The objective and the Gauss-Newton system A d = -g.
double normal_equations(const Problem& p, const Residuals& r, const Metric& metric, std::vector<double>* a,
                        std::vector<double>* g) {
    // With W the metric, the objective is the sum over rows of e'We. g = J'We and A = J'WJ are
    // half the gradient and half the Gauss-Newton curvature, so A d = -g gives the step. In the
    // projected form each equation adds s_j e_j'P e_j, g_i gains s_j J_i'P e_j, and A_il gains s_j
    // (P J_i)'J_l.
    const size_t rows = p.rows.size(), m = static_cast<size_t>(p.m), k = static_cast<size_t>(p.k);
    if (a != nullptr) a->assign(k * k, 0.0);
    if (g != nullptr) g->assign(k, 0.0);
    double objective = 0.0;
    if (metric.projected) {
        for (size_t j = 0; j < m; ++j) {
            std::vector<double> e(rows);
            for (size_t row = 0; row < rows; ++row) e[row] = r.e[row * m + j];
            const std::vector<double> pe = project(p, e);
            const double scale = metric.w[j];
            for (size_t row = 0; row < rows; ++row) objective += scale * e[row] * pe[row];
            // Objective only: the projections of the Jacobian columns, the costly part, are
            // skipped.
            if (a == nullptr) continue;
            // One projection per parameter: with the one for e, k + 1 solves with the instrument
            // factor per equation.
            std::vector<std::vector<double>> pj(k, std::vector<double>(rows));
            for (size_t i = 0; i < k; ++i) {
                std::vector<double> column(rows);
                for (size_t row = 0; row < rows; ++row) column[row] = r.jacobian[(row * m + j) * k + i];
                pj[i] = project(p, column);
                for (size_t row = 0; row < rows; ++row) (*g)[i] += scale * column[row] * pe[row];
            }
            for (size_t i = 0; i < k; ++i)
                for (size_t l = 0; l < k; ++l) {
                    double sum = 0.0;
                    for (size_t row = 0; row < rows; ++row)
                        sum += pj[i][row] * r.jacobian[(row * m + j) * k + l];
                    (*a)[i * k + l] += scale * sum;
                }
        }
        return objective;
    }
    std::vector<double> we(m);
    for (size_t row = 0; row < rows; ++row) {
        const double* e = r.e.data() + row * m;
        for (size_t j = 0; j < m; ++j) {
            double sum = 0.0;
            // we = W e for this row, reused by the gradient below.
            for (size_t l = 0; l < m; ++l) sum += metric.w[j * m + l] * e[l];
            we[j] = sum;
            objective += e[j] * sum;
        }
        if (a == nullptr) continue;
        // No free parameters (k = 0) leave the Jacobian empty: its row is then never read.
        const double* jac = r.jacobian.data() + row * m * k;
        for (size_t j = 0; j < m; ++j)
            for (size_t i = 0; i < k; ++i) (*g)[i] += jac[j * k + i] * we[j];
        for (size_t j = 0; j < m; ++j)
            for (size_t l = 0; l < m; ++l) {
                const double w = metric.w[j * m + l];
                // Zero weights and zero Jacobian entries are skipped, so under a diagonal metric
                // only the j = l terms do any work.
                if (w == 0.0) continue;
                for (size_t i = 0; i < k; ++i) {
                    const double left = w * jac[j * k + i];
                    if (left == 0.0) continue;
                    for (size_t c = 0; c < k; ++c) (*a)[i * k + c] += left * jac[l * k + c];
                }
            }
    }
    return objective;
}

// The step d of one iteration: A d = -g, or with restrictions the system
// [A R'; R 0] [d; lambda] = [-g; 0] (the estimates already meet the restrictions).
bool solve_step(const Problem& p, std::vector<double> a, const std::vector<double>& g, std::vector<double>* d) {
    // a is taken by value because cholesky overwrites it. Without restrictions A must be positive
    // definite, or the step fails and the caller reports a singular fit. With r restrictions, the
    // bordered system of size k + r (3 by 3 for k = 2, r = 1) is solved by LU. Its right side is 0
    // in the restriction rows because theta already meets R theta = q, so every step keeps R d =
    // 0.
    const int k = p.k, r = p.restrictions, n = k + r;
    if (r == 0) {
        if (!cholesky(a, k)) return false;
        d->assign(g.begin(), g.end());
        for (double& v : *d) v = -v;
        cholesky_solve(a, k, *d);
        return true;
    }
    std::vector<double> system(static_cast<size_t>(n * n), 0.0), rhs(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < k; ++i) {
        for (int j = 0; j < k; ++j) system[static_cast<size_t>(i * n + j)] = a[static_cast<size_t>(i * k + j)];
        rhs[static_cast<size_t>(i)] = -g[static_cast<size_t>(i)];
    }
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < k; ++j) {
            const double v = p.restriction_rows[static_cast<size_t>(i * k + j)];
            system[static_cast<size_t>((k + i) * n + j)] = v;
            system[static_cast<size_t>(j * n + k + i)] = v;
        }
    if (!lu_solve(system, n, rhs)) return false;
    // The multipliers in the last r entries are dropped.
    d->assign(rhs.begin(), rhs.begin() + k);
    return true;
}

// Moves theta onto R theta = q by the least change: theta - R'(R R')^-1 (R theta - q).
bool meet_restrictions(const Problem& p, std::vector<double>* theta) {
    // gap = R theta - q; then (R R') x = gap is solved and theta -= R' x. For a + b = 1 (R = [1
    // 1], q = 1) and theta (0.3, 0.3): gap is -0.4, R R' is 2, x is -0.2, and theta becomes (0.5,
    // 0.5). The solve fails when the rows of R are dependent.
    const int k = p.k, r = p.restrictions;
    if (r == 0) return true;
    std::vector<double> rr(static_cast<size_t>(r * r), 0.0), gap(static_cast<size_t>(r), 0.0);
    for (int i = 0; i < r; ++i) {
        double value = -p.restriction_values[static_cast<size_t>(i)];
        for (int c = 0; c < k; ++c) value += p.restriction_rows[static_cast<size_t>(i * k + c)] * (*theta)[static_cast<size_t>(c)];
        gap[static_cast<size_t>(i)] = value;
        for (int j = 0; j < r; ++j) {
            double sum = 0.0;
            for (int c = 0; c < k; ++c)
                sum += p.restriction_rows[static_cast<size_t>(i * k + c)] * p.restriction_rows[static_cast<size_t>(j * k + c)];
            rr[static_cast<size_t>(i * r + j)] = sum;
        }
    }
    if (!lu_solve(rr, r, gap)) return false;
    for (int c = 0; c < k; ++c)
        for (int i = 0; i < r; ++i)
            (*theta)[static_cast<size_t>(c)] -= p.restriction_rows[static_cast<size_t>(i * k + c)] * gap[static_cast<size_t>(i)];
    return true;
}

// Gauss-Newton with step halving from theta under the metric. QOR_MODFIT_DONE, _SINGULAR or
// _NOT_CONVERGED.
int iterate(const Problem& p, const Metric& metric, int max_iterations, double convergence, std::vector<double>* theta,
            int* iterations) {
    // Counts into *iterations, which is never reset here, so a second stage adds to the first
    // stage's count.
    Residuals r;
    if (!compute_residuals(p, *theta, &r)) return QOR_MODFIT_NOT_CONVERGED;
    std::vector<double> a, g, d;
    double objective = normal_equations(p, r, metric, &a, &g);
    // the sum of squares at the start: one that falls to rounding level of it is an exact fit,
    // where the steps are rounding noise that no relative test on the parameters would pass
    const double start_objective = objective;
    for (int iteration = 1; iteration <= max_iterations; ++iteration) {
        ++*iterations;
        // A and g belong to the current theta, because they are recomputed after every accepted
        // move.
        if (!solve_step(p, a, g, &d)) return QOR_MODFIT_SINGULAR;
        double lambda = 1.0;
        std::vector<double> trial(theta->size());
        bool accepted = false;
        Residuals rt;
        double trial_objective = 0.0;
        // Trials at lambda 1, 1/2, 1/4, ... are taken until one does not raise the objective. A
        // trial whose residuals cannot be computed is skipped.
        for (int halving = 0; halving <= kStepHalvings; ++halving, lambda *= 0.5) {
            for (size_t i = 0; i < trial.size(); ++i) trial[i] = (*theta)[i] + lambda * d[i];
            if (!compute_residuals(p, trial, &rt)) continue;
            trial_objective = normal_equations(p, rt, metric, nullptr, nullptr);
            // A rise of up to a relative 1e-14 counts as no rise. The absolute 1e-300 lets an
            // objective of exactly 0 still accept.
            if (trial_objective <= objective * (1.0 + 1e-14) + 1e-300) {
                accepted = true;
                break;
            }
        }
        // The full step d is tested, not the halved one. Each |d_i| must be at most c (|theta_i| +
        // c): with c = 1e-10 the bound is 1e-20 at theta_i = 0 and about 5e-10 at theta_i = 5.
        bool small = true;
        for (size_t i = 0; i < d.size(); ++i)
            if (std::fabs(d[i]) > convergence * (std::fabs((*theta)[i]) + convergence)) small = false;
        // With no acceptable trial the stage ends: done if the step was already small, otherwise
        // not converged.
        if (!accepted) return small ? QOR_MODFIT_DONE : QOR_MODFIT_NOT_CONVERGED;
        *theta = trial;
        r = std::move(rt);
        objective = normal_equations(p, r, metric, &a, &g);
        // Exact fit example: from a starting sum of squares of 100, an objective at or below 1e-26
        // ends the stage as done.
        if (small || objective <= kExactFit * start_objective) return QOR_MODFIT_DONE;
    }
    return QOR_MODFIT_NOT_CONVERGED;
}

// One stage of the fit under a metric: Gauss-Newton, or with bounds or a nonlinear restriction
// the nonlinear solver on the same sum of squares.
int fit_stage(Problem* p, const Metric& metric, int max_iterations, double convergence, std::vector<double>* theta,
              int* iterations) {
    // Without bounds or a nonlinear restriction, Gauss-Newton runs, with linear restrictions
    // handled through solve_step. Otherwise the constrained solver gets the same sum of squares as
    // a closure.
    if (!p->bounded && p->nonlinear_restrictions.empty())
        return iterate(*p, metric, max_iterations, convergence, theta, iterations);
    // The closure holds p and metric by reference; both outlive it, since minimise_constrained
    // returns before this function does.
    const FitObjective sum_of_squares = [p, &metric](const std::vector<double>& at, double* value,
                                                     std::vector<double>* gradient, std::vector<double>* curvature) {
        Residuals r;
        if (!compute_residuals(*p, at, &r)) return false;
        std::vector<double> a, g;
        const bool derivatives = gradient != nullptr || curvature != nullptr;
        *value = normal_equations(*p, r, metric, derivatives ? &a : nullptr, derivatives ? &g : nullptr);
        // the normal equations hold half the derivatives of e'We
        if (gradient != nullptr) {
            *gradient = g;
            for (double& v : *gradient) v *= 2.0;
        }
        if (curvature != nullptr) {
            *curvature = a;
            for (double& v : *curvature) v *= 2.0;
        }
        // An objective that overflows counts as a failed evaluation.
        return std::isfinite(*value);
    };
    return minimise_constrained(p, sum_of_squares, max_iterations, convergence, theta, iterations);
}

// Sets up the equations, the sample, the restrictions and the instruments. False after a message.
bool set_up(const qor_model_source& source, const qor_model_fit_request& request, Problem* p) {
    FitNames& names = p->names;
    names.observations = request.observations;
    // Column names are stored in upper case; of two columns with the same upper-case name, the
    // later one remains.
    for (int32_t c = 0; c < request.column_count; ++c) names.columns[upper(request.column_names[c])] = request.columns[c];
    p->k = request.parameter_count;
    names.parameter_count = p->k;
    for (int32_t i = 0; i < request.parameter_count; ++i) {
        const std::string name = upper(request.parameters[i]);
        // Parameter indices follow the request's order; a repeated name, compared without case,
        // fails.
        if (!names.parameters.emplace(name, i).second) {
            xpslog("%1zThe parameter %s is named twice.", name.c_str());
            return false;
        }
    }
    std::vector<std::string> endogenous;
    for (int32_t i = 0; i < request.endogenous_count; ++i) {
        endogenous.push_back(upper(request.endogenous[i]));
        // Endogenous indices also follow the request's order. A name that is also a parameter, or
        // that repeats, fails.
        if (names.parameters.count(endogenous.back()) != 0 || !names.endogenous.emplace(endogenous.back(), i).second) {
            xpslog("%1zThe endogenous variable %s is named twice or is also a parameter.", endogenous.back().c_str());
            return false;
        }
    }
    // Normal-form equations for names that are not endogenous become definitions, which reads
    // follows by name.
    for (const Statement& s : source.statements) {
        if (s.kind == StatementKind::Equation && names.endogenous.count(s.target) == 0)
            names.definitions[s.target] = s.expression.get();
    }
    // one equation per endogenous variable: its normal form, else its general form
    for (const std::string& y : endogenous) {
        const Statement* found = nullptr;
        // The last normal-form statement for y wins; a general-form one is looked for only when
        // there is none.
        for (const Statement& s : source.statements)
            if (s.kind == StatementKind::Equation && s.target == y) found = &s;
        if (found == nullptr)
            for (const Statement& s : source.statements)
                if (s.kind == StatementKind::GeneralEquation && s.target == y) found = &s;
        if (found == nullptr) {
            xpslog("%1zThe endogenous variable %s has no equation in the model.", y.c_str());
            return false;
        }
        FitEquation q;
        q.statement = found;
        q.general = found->kind == StatementKind::GeneralEquation;
        q.name = q.general ? "EQ." + y : y;
        q.dependent = names.endogenous[y];
        // Every endogenous variable needs a data column, whether its equation has normal or
        // general form.
        if (names.columns.count(y) == 0) {
            xpslog("%1zThe endogenous variable %s is not in the input data.", y.c_str());
            return false;
        }
        q.dependent_column = names.columns[y];
        p->equations.push_back(q);
    }
    // general-form equations for names that are not endogenous are fitted too
    for (const Statement& s : source.statements)
        if (s.kind == StatementKind::GeneralEquation && names.endogenous.count(s.target) == 0) {
            // These equations get no dependent column; every use of it below is guarded by
            // general.
            FitEquation q;
            q.statement = &s;
            q.general = true;
            q.name = "EQ." + s.target;
            p->equations.push_back(q);
        }
    p->m = static_cast<int>(p->equations.size());
    names.endogenous_count = static_cast<int>(endogenous.size());
    if (p->m == 0) {
        xpslog("%1zThe model has no equation to fit: name its endogenous variables.");
        return false;
    }
    // the endogenous derivatives are taken per equation: a general-form equation for a name that is
    // not endogenous has none of its own, so the Jacobian of the step is square only when every
    // equation belongs to an endogenous variable
    for (FitEquation& q : p->equations) {
        const std::string missing = unknown_name(*q.statement->expression, names);
        if (!missing.empty()) {
            xpslog("%1zThe equation %s reads %s, which is neither a parameter nor a variable of the input data.",
                   q.name.c_str(), missing.c_str());
            return false;
        }
        std::set<int> used;
        reads(*q.statement->expression, names, &used, 0);
        // q.parameters counts the parameters the equation reads, directly or through definitions.
        // It is the equation's share in the mse divisor and in the too-few-observations check.
        q.parameters = static_cast<int>(used.size());
    }
    // every parameter must be read by an equation, else the data cannot say anything about it
    std::set<int> read_somewhere;
    for (const FitEquation& q : p->equations) reads(*q.statement->expression, names, &read_somewhere, 0);
    for (const auto& [name, index] : names.parameters)
        if (read_somewhere.count(index) == 0) {
            xpslog("%1zThe parameter %s is not read by any equation that is fitted.", name.c_str());
            return false;
        }
    if (!read_bounds(source, p)) return false;
    // restrictions read only parameters; those linear in them are solved in closed form, the
    // others go to the nonlinear solver
    std::vector<double> zero(static_cast<size_t>(p->k), 0.0), probe(static_cast<size_t>(p->k));
    // Each restriction is evaluated at zero and at the probe point 0.37, 0.48, 0.59, .... It
    // counts as linear when its slopes at the two points agree within a relative 1e-12.
    for (size_t i = 0; i < probe.size(); ++i) probe[i] = 0.37 + 0.11 * static_cast<double>(i);
    // Restrictions see only the parameters, so one that names a data column or a definition is
    // rejected as unknown.
    FitNames only_parameters;
    only_parameters.parameters = names.parameters;
    only_parameters.parameter_count = p->k;
    for (const Statement& s : source.statements) {
        if (s.kind != StatementKind::Restrict) continue;
        for (const StatementItem& item : s.items) {
            Dual at_zero, at_probe, right_zero, right_probe;
            const bool known = unknown_name(*item.left, only_parameters).empty() &&
                               (!item.right || unknown_name(*item.right, only_parameters).empty());
            // Observation 0 is never read here, since only parameters are known.
            bool ok = known && evaluate(*item.left, only_parameters, 0, zero.data(), &at_zero) &&
                      evaluate(*item.left, only_parameters, 0, probe.data(), &at_probe);
            // The right side is subtracted, so every restriction takes the form left - right = 0.
            if (ok && item.right) {
                ok = evaluate(*item.right, only_parameters, 0, zero.data(), &right_zero) &&
                     evaluate(*item.right, only_parameters, 0, probe.data(), &right_probe);
                if (ok) {
                    at_zero.value -= right_zero.value;
                    at_probe.value -= right_probe.value;
                    for (size_t i = 0; i < zero.size(); ++i) {
                        at_zero.slope[i] -= right_zero.slope[i];
                        at_probe.slope[i] -= right_probe.slope[i];
                    }
                }
            }
            if (!known) {
                xpslog("%1zThe RESTRICT statement at line %i reads a name that is not an estimated parameter.", s.line);
                return false;
            }
            bool linear = ok;
            for (size_t i = 0; linear && i < zero.size(); ++i)
                if (std::fabs(at_zero.slope[i] - at_probe.slope[i]) > 1e-12 * (1.0 + std::fabs(at_zero.slope[i])))
                    linear = false;
            if (!linear) {
                // the nonlinear solver takes one nonlinear equality
                if (!p->nonlinear_restrictions.empty()) {
                    xpslog("%1zThe RESTRICT statement at line %i is a second restriction that is not linear in the "
                           "parameters: the fit takes one nonlinear restriction beside any number of linear ones.",
                           s.line);
                    return false;
                }
                p->nonlinear_restrictions.push_back(&item);
                continue;
            }
            // A linear restriction has left - right = c + s'theta; the row is s and the value is
            // -c. a + b = 1 gives c = -1 and s = (1, 1): row (1, 1), value 1.
            for (size_t i = 0; i < zero.size(); ++i) p->restriction_rows.push_back(at_zero.slope[i]);
            p->restriction_values.push_back(-at_zero.value);
            ++p->restrictions;
        }
    }
    // the sample: rows where the weight is positive and every equation (and instrument) has a value
    const double* weight = nullptr;
    // An empty WEIGHT name counts as no weight.
    if (request.weight != nullptr && request.weight[0] != '\0') {
        const auto w = names.columns.find(upper(request.weight));
        if (w == names.columns.end()) {
            xpslog("%1zThe WEIGHT variable %s is not in the input data.", upper(request.weight).c_str());
            return false;
        }
        weight = w->second;
    }
    std::vector<const double*> instruments;
    if (request.method == QOR_MODFIT_2SLS) {
        for (int32_t i = 0; i < request.instrument_count; ++i) {
            const auto z = names.columns.find(upper(request.instruments[i]));
            if (z == names.columns.end()) {
                xpslog("%1zThe instrument %s is not in the input data.", upper(request.instruments[i]).c_str());
                return false;
            }
            instruments.push_back(z->second);
        }
        // One more instrument column than the named ones: the constant.
        p->instrument_count = static_cast<int>(instruments.size()) + 1;   // and a constant
    }
    Dual d;
    for (int t = 0; t < request.observations; ++t) {
        double w = 1.0;
        if (weight != nullptr) {
            w = weight[t];
            // A missing, zero, negative or NaN weight drops the row.
            if (qor::is_missing(w) || !(w > 0.0)) continue;
        }
        bool usable = true;
        for (const FitEquation& q : p->equations) {
            bool not_finite = false;
            // Each equation is evaluated at the start values; a failure caused by missing data
            // only drops the row.
            if (evaluate_row(*p, q, t, request.starts, &d, &not_finite)) continue;
            usable = false;
            // a row whose data are there but whose values overflow at the start values is no
            // missing observation: it is said, as the fit would go on without it
            if (not_finite) {
                // The observation is numbered from 1, and the setup fails with the not-finite
                // status rather than as a bad request.
                xpmlog(421, 3192, q.name.c_str(), t + 1);
                p->set_up_failure = QOR_MODFIT_NOT_FINITE;
                return false;
            }
        }
        for (const double* z : instruments)
            if (qor::is_missing(z[t]) || std::isnan(z[t])) usable = false;
        if (!usable) continue;
        p->rows.push_back(t);
        // compute_residuals multiplies residuals and Jacobian by sqrt w, so squares sum to w e^2.
        p->root_weights.push_back(std::sqrt(w));
        if (request.method == QOR_MODFIT_2SLS) {
            // Each instrument row is sqrt w followed by sqrt w times each instrument, so Z'Z is
            // the weighted cross product.
            p->instruments.push_back(std::sqrt(w));
            for (const double* z : instruments) p->instruments.push_back(std::sqrt(w) * z[t]);
        }
    }
    return true;
}

// The sum of w e^2 over the sample for equation j, since the stored residuals already carry sqrt
// w.
double weighted_sse(const Problem& p, const Residuals& r, int j) {
    double sum = 0.0;
    for (size_t row = 0; row < p.rows.size(); ++row) {
        const double e = r.e[row * static_cast<size_t>(p.m) + static_cast<size_t>(j)];
        sum += e * e;
    }
    return sum;
}

// The least-squares metric for the covariance: 1 / mse per equation.
Metric per_equation_metric(const Problem& p, const Residuals& r, bool projected) {
    // mse = sse / (rows - the equation's parameters). A zero mse gives weight 0, which
    // least_squares_covariance reads as an exactly fitted equation. fit_model has already required
    // more rows than every equation's parameters.
    Metric metric;
    metric.projected = projected;
    const size_t m = static_cast<size_t>(p.m);
    metric.w.assign(projected ? m : m * m, 0.0);
    for (size_t j = 0; j < m; ++j) {
        const double mse = weighted_sse(p, r, static_cast<int>(j)) /
                           static_cast<double>(static_cast<int>(p.rows.size()) - p.equations[j].parameters);
        metric.w[projected ? j : j * m + j] = mse > 0.0 ? 1.0 / mse : 0.0;
    }
    return metric;
}

// The sums of squares of each equation's residuals and derivatives over the usable rows at the
// start values are finite (every cross product is bounded by them): else the equation is named
// and the fit stops, as an overflow is no singular matrix.
bool finite_cross_products(const Problem& p, const double* start) {
    const size_t k = static_cast<size_t>(p.k);
    Dual d;
    for (const FitEquation& q : p.equations) {
        std::vector<double> squares(k + 1, 0.0);
        for (size_t row = 0; row < p.rows.size(); ++row) {
            if (!evaluate_row(p, q, p.rows[row], start, &d)) continue;
            const double w = p.root_weights[row];
            squares[0] += (w * d.value) * (w * d.value);
            for (size_t i = 0; i < k; ++i) squares[i + 1] += (w * d.slope[i]) * (w * d.slope[i]);
        }
        for (double v : squares)
            if (!std::isfinite(v)) {
                xpmlog(421, 3193, q.name.c_str());
                return false;
            }
    }
    return true;
}

// "A", "A and B", "A, B and C".
std::string listed(const std::vector<std::string>& names) {
    // For {A, B, C}: ", " goes before B and " and " before the last name, giving "A, B and C".
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
        out += names[i];
    }
    return out;
}

// Says which parameters the data leave undetermined at theta, and the equations that read them:
// the parameters that the directions of the null space of the unweighted cross-product matrix
// move. Without such a direction (a singular system of restrictions) the general message.
void report_singular(const Problem& p, const std::vector<double>& theta, bool projected) {
    // Every equation is weighted 1, so the matrix examined is J'J, or its projected form, at
    // theta.
    const size_t k = static_cast<size_t>(p.k), m = static_cast<size_t>(p.m);
    Metric unit;
    unit.projected = projected;
    unit.w.assign(projected ? m : m * m, 0.0);
    for (size_t j = 0; j < m; ++j) unit.w[projected ? j : j * m + j] = 1.0;
    Residuals r;
    std::vector<double> a, g, basis;
    int q = 0;
    // If the residuals cannot be computed, q stays 0 and the general message follows.
    if (compute_residuals(p, theta, &r)) {
        normal_equations(p, r, unit, &a, &g);
        // basis is k by q, with column c at basis[i * q + c]. A parameter counts as undetermined
        // when its component in some direction exceeds 1e-8 of that direction's largest.
        q = null_space(a, p.k, &basis);
    }
    std::set<int> undetermined;
    for (int c = 0; c < q; ++c) {
        double largest = 0.0;
        for (size_t i = 0; i < k; ++i) largest = std::max(largest, std::fabs(basis[i * static_cast<size_t>(q) + static_cast<size_t>(c)]));
        for (size_t i = 0; i < k; ++i)
            if (std::fabs(basis[i * static_cast<size_t>(q) + static_cast<size_t>(c)]) > 1e-8 * largest)
                undetermined.insert(static_cast<int>(i));
    }
    if (undetermined.empty()) {
        xpmlog(421, 3191);
        return;
    }
    std::vector<std::string> parameters, equations;
    for (const auto& [name, index] : p.names.parameters)
        if (undetermined.count(index) != 0) parameters.push_back(name);
    // Names are sorted by parameter index, that is in the request's order, not alphabetically.
    std::sort(parameters.begin(), parameters.end(), [&p](const std::string& x, const std::string& y) {
        return p.names.parameters.at(x) < p.names.parameters.at(y);
    });
    // Each equation is listed once if it reads any undetermined parameter.
    for (const FitEquation& e : p.equations) {
        std::set<int> read;
        reads(*e.statement->expression, p.names, &read, 0);
        for (int index : read)
            if (undetermined.count(index) != 0) {
                equations.push_back(e.name);
                break;
            }
    }
    const std::string what = (parameters.size() == 1 ? "the parameter " : "the parameters ") + listed(parameters);
    const std::string where = equations.empty() ? std::string("the model")
                              : (equations.size() == 1 ? "the equation " : "the equations ") + listed(equations);
    xpmlog(421, 3190, what.c_str(), where.c_str());
}

// The parameter covariance A^-1 under the least-squares metric. An equation that the estimates
// fit exactly has no residual variance (weight 0): it fixes the directions it determines with no
// error, and the covariance is the limit U (U' A U)^-1 U' over the directions U that the exactly
// fitted equations leave free (0 when they leave none). False when singular.
bool least_squares_covariance(const Problem& p, const Residuals& r, const Metric& metric, std::vector<double>* covariance) {
    const size_t k = static_cast<size_t>(p.k), m = static_cast<size_t>(p.m);
    std::vector<double> a, g;
    normal_equations(p, r, metric, &a, &g);
    Metric exact;
    exact.projected = metric.projected;
    exact.w.assign(metric.w.size(), 0.0);
    bool any = false;
    // The equations that per_equation_metric weights 0 are the exactly fitted ones. The exact
    // metric weights only them, with 1, so the null space of its matrix is the set of directions U
    // they leave free.
    for (size_t j = 0; j < m; ++j) {
        const size_t at = metric.projected ? j : j * m + j;
        if (metric.w[at] != 0.0) continue;
        exact.w[at] = 1.0;
        any = true;
    }
    // With no exactly fitted equation this is the plain inverse of A.
    if (!any) return spd_inverse(a, p.k, *covariance);
    std::vector<double> fixed, basis;
    normal_equations(p, r, exact, &fixed, &g);
    const int q = null_space(fixed, p.k, &basis);
    covariance->assign(k * k, 0.0);
    if (q == 0) return true;
    const size_t n = static_cast<size_t>(q);
    std::vector<double> reduced(n * n, 0.0), inverse;
    // reduced = U'AU, q by q; then covariance = U (U'AU)^-1 U'.
    for (size_t c = 0; c < n; ++c)
        for (size_t d = 0; d < n; ++d)
            for (size_t i = 0; i < k; ++i)
                for (size_t l = 0; l < k; ++l) reduced[c * n + d] += basis[i * n + c] * a[i * k + l] * basis[l * n + d];
    if (!spd_inverse(reduced, q, inverse)) return false;
    for (size_t i = 0; i < k; ++i)
        for (size_t j = 0; j < k; ++j)
            for (size_t c = 0; c < n; ++c)
                for (size_t d = 0; d < n; ++d)
                    (*covariance)[i * k + j] += basis[i * n + c] * inverse[c * n + d] * basis[j * n + d];
    return true;
}

template <typename T>
T* copy_out(const std::vector<T>& v) {
    // At least one element is allocated, so an empty vector still gives a non-null array for
    // delete[] in modffree.
    T* out = new T[v.empty() ? 1 : v.size()];
    for (size_t i = 0; i < v.size(); ++i) out[i] = v[i];
    return out;
}

void copy_text(char* target, size_t size, const std::string& text) {
    // The text is cut to size - 1 characters and always terminated.
    std::snprintf(target, size, "%s", text.c_str());
}

// Fills the ESTIMATE values and TEST results of the fit from the estimates and their covariance.
void add_values(const qor_model_source& source, const Problem& p, qor_model_fit* fit, std::vector<qor_model_fit_value>* values) {
    // Reads fit->estimates, fit->covariance and fit->degrees_of_freedom, so fit_model calls it
    // only after setting all three.
    FitNames only_parameters;
    only_parameters.parameters = p.names.parameters;
    only_parameters.parameter_count = p.k;
    const size_t k = static_cast<size_t>(p.k);
    const double dof = static_cast<double>(fit->degrees_of_freedom);
    // The value of left - right at the estimates with its slopes; a name that is not a parameter
    // fails the item.
    auto item_value = [&](const StatementItem& item, Dual* out) {
        if (!unknown_name(*item.left, only_parameters).empty()) return false;
        if (item.right && !unknown_name(*item.right, only_parameters).empty()) return false;
        if (!evaluate(*item.left, only_parameters, 0, fit->estimates, out)) return false;
        if (!item.right) return true;
        Dual right;
        if (!evaluate(*item.right, only_parameters, 0, fit->estimates, &right)) return false;
        out->value -= right.value;
        for (size_t i = 0; i < k; ++i) out->slope[i] -= right.slope[i];
        return true;
    };
    // a'Cb with the fit's parameter covariance C.
    auto variance = [&](const std::vector<double>& a, const std::vector<double>& b) {
        double sum = 0.0;
        for (size_t i = 0; i < k; ++i)
            for (size_t j = 0; j < k; ++j) sum += a[i] * fit->covariance[i * k + j] * b[j];
        return sum;
    };
    for (const Statement& s : source.statements) {
        if (s.kind == StatementKind::Estimate) {
            int number = 0;
            for (const StatementItem& item : s.items) {
                ++number;
                qor_model_fit_value v{};
                v.kind = QOR_MODFIT_VALUE_ESTIMATE;
                copy_text(v.label, sizeof v.label, item.label.empty() ? "Estimate line " + std::to_string(s.line) + " item " + std::to_string(number) : item.label);
                Dual d;
                if (!item_value(item, &d)) {
                    xpslog("%1zThe ESTIMATE %s reads a name that is not an estimated parameter or cannot be computed; it is left out.", v.label);
                    continue;
                }
                v.value = d.value;
                // Rounding can leave a tiny negative variance, which is clamped to 0.
                v.std_error = std::sqrt(std::max(0.0, variance(d.slope, d.slope)));
                v.degrees = fit->degrees_of_freedom;
                // t = value / std error, so 1.5 with an error of 0.5 gives 3, taken two-sided on
                // the fit's degrees of freedom. A zero std error gives the missing value.
                v.probability = v.std_error > 0.0 ? student_two_sided(v.value / v.std_error, dof) : qor::make_missing();
                values->push_back(v);
            }
        } else if (s.kind == StatementKind::Test) {
            qor_model_fit_value v{};
            v.kind = QOR_MODFIT_VALUE_TEST;
            copy_text(v.label, sizeof v.label, s.label.empty() ? "Test line " + std::to_string(s.line) : s.label);
            std::vector<Dual> tested;
            bool ok = true;
            for (const StatementItem& item : s.items) {
                Dual d;
                // One failing item fails the whole TEST. The rest are still evaluated, so tested
                // keeps r entries.
                if (!item_value(item, &d)) ok = false;
                tested.push_back(d);
            }
            const int r = static_cast<int>(tested.size());
            std::vector<double> middle(static_cast<size_t>(r * r)), h(static_cast<size_t>(r));
            // middle = G C G', the covariance of the tested values, with G their slopes.
            for (int i = 0; ok && i < r; ++i) {
                h[static_cast<size_t>(i)] = tested[static_cast<size_t>(i)].value;
                for (int j = 0; j < r; ++j)
                    middle[static_cast<size_t>(i * r + j)] = variance(tested[static_cast<size_t>(i)].slope, tested[static_cast<size_t>(j)].slope);
            }
            std::vector<double> solved = h;
            if (!ok || !lu_solve(middle, r, solved)) {
                xpslog("%1zThe TEST %s cannot be computed: it reads a name that is not an estimated parameter, or its "
                       "restrictions are dependent; it is left out.", v.label);
                continue;
            }
            // Wald = h'(G C G')^-1 h. One item b = 0 with estimate 2 and variance 0.25 gives 16,
            // referred to chi-square with 1 degree.
            double wald = 0.0;
            for (int i = 0; i < r; ++i) wald += h[static_cast<size_t>(i)] * solved[static_cast<size_t>(i)];
            v.value = wald;
            v.std_error = qor::make_missing();
            v.degrees = r;
            v.probability = chi_square_upper(wald, r);
            values->push_back(v);
        }
    }
}

int fit_model(const qor_model_source& source, const qor_model_fit_request& request, qor_model_fit* fit) {
    Problem p;
    // A not-finite status from set_up is passed on; every other setup failure is a bad request.
    if (!set_up(source, request, &p)) return p.set_up_failure != 0 ? p.set_up_failure : QOR_MODFIT_BAD_REQUEST;
    const int rows = static_cast<int>(p.rows.size());
    // Each equation needs more usable rows than parameters, because its mse divides by the
    // difference.
    for (const FitEquation& q : p.equations)
        if (rows - q.parameters <= 0) {
            xpslog("%1zThe equation %s has %i usable observations for %i parameters.", q.name.c_str(), rows, q.parameters);
            return QOR_MODFIT_TOO_FEW_OBSERVATIONS;
        }
    if (request.method == QOR_MODFIT_2SLS) {
        // Z'Z is summed over the usable rows and factored in place; project reads the factor.
        p.instrument_factor.assign(static_cast<size_t>(p.instrument_count * p.instrument_count), 0.0);
        const size_t n = static_cast<size_t>(p.instrument_count);
        for (size_t row = 0; row < p.rows.size(); ++row)
            for (size_t i = 0; i < n; ++i)
                for (size_t j = 0; j < n; ++j)
                    p.instrument_factor[i * n + j] += p.instruments[row * n + i] * p.instruments[row * n + j];
        if (!cholesky(p.instrument_factor, p.instrument_count)) {
            xpslog("%1zThe instruments are linearly dependent over the usable observations.");
            return QOR_MODFIT_SINGULAR;
        }
    }
    const int max_iterations = request.max_iterations > 0 ? request.max_iterations : kDefaultIterations;
    const double convergence = request.convergence > 0.0 ? request.convergence : kDefaultConvergence;
    // Overflowing sums at the start values stop the fit before any iteration.
    if (!finite_cross_products(p, request.starts)) return QOR_MODFIT_NOT_FINITE;
    std::vector<double> theta(request.starts, request.starts + p.k);
    // The start values are moved onto the linear restrictions first, because solve_step only keeps
    // them there.
    if (!meet_restrictions(p, &theta)) {
        xpslog("%1zThe RESTRICT statements contradict each other or repeat one another.");
        return QOR_MODFIT_SINGULAR;
    }
    // first stage: least squares per equation (projected on the instruments for 2SLS)
    Metric metric;
    // First-stage metric: the identity over the equations, or unit scales when projected.
    metric.projected = request.method == QOR_MODFIT_2SLS;
    const size_t m = static_cast<size_t>(p.m);
    metric.w.assign(metric.projected ? m : m * m, 0.0);
    for (size_t j = 0; j < m; ++j) metric.w[metric.projected ? j : j * m + j] = 1.0;
    // FIML requires as many equations as endogenous variables and no WEIGHT.
    if (request.method == QOR_MODFIT_FIML) {
        // the likelihood holds for one equation per endogenous variable, unweighted, unrestricted
        if (static_cast<int>(p.names.endogenous.size()) != p.m ||
            (request.weight != nullptr && request.weight[0] != '\0')) {
            xpslog("%1zFull-information maximum likelihood needs one equation per endogenous variable and no "
                   "WEIGHT: fit this model by least squares or seemingly unrelated regression.");
            return QOR_MODFIT_BAD_REQUEST;
        }
    }
    std::vector<double> likelihood_covariance;
    // The first stage runs for every method. For OLS and 2SLS it is the fit; SUR and FIML start
    // from its estimates.
    int rc = fit_stage(&p, metric, max_iterations, convergence, &theta, &fit->iterations);
    Residuals r;
    if (rc == QOR_MODFIT_DONE && !compute_residuals(p, theta, &r)) rc = QOR_MODFIT_NOT_CONVERGED;
    if (rc == QOR_MODFIT_DONE) {
        if (request.method == QOR_MODFIT_SUR) {
            // second stage: the metric is the inverse residual covariance, fixed from the first stage
            // (or given by SDATA=)
            std::vector<double> s;
            // The covariance from SDATA, m by m, replaces the first-stage residual covariance.
            if (request.fixed_covariance != nullptr) s.assign(request.fixed_covariance, request.fixed_covariance + m * m);
            else s = residual_covariance(p, r);
            // The second stage starts from the first-stage estimates under W = S^-1, and W stays
            // the metric for the covariance below.
            if (!spd_inverse(s, p.m, metric.w)) {
                xpslog("%1zThe residual covariance of the equations is singular: seemingly unrelated regression "
                       "cannot weight them.");
                return QOR_MODFIT_SINGULAR;
            }
            rc = fit_stage(&p, metric, max_iterations, convergence, &theta, &fit->iterations);
            if (rc == QOR_MODFIT_DONE && !compute_residuals(p, theta, &r)) rc = QOR_MODFIT_NOT_CONVERGED;
        } else if (request.method == QOR_MODFIT_FIML && (p.restrictions > 0 || p.bounded || !p.nonlinear_restrictions.empty())) {
            // under restrictions or bounds the nonlinear solver maximises the likelihood
            rc = minimise_constrained(&p, likelihood_objective(p), max_iterations, convergence, &theta, &fit->iterations);
            if (rc == QOR_MODFIT_DONE && !qor::model::likelihood_covariance(p, theta, &likelihood_covariance))
                rc = QOR_MODFIT_SINGULAR;
            if (rc == QOR_MODFIT_DONE && !compute_residuals(p, theta, &r)) rc = QOR_MODFIT_NOT_CONVERGED;
        } else if (request.method == QOR_MODFIT_FIML) {
            // The cap is the request's if it sets one, otherwise 500 rather than 100.
            rc = maximise_likelihood(p, request.max_iterations > 0 ? max_iterations : kLikelihoodIterations,
                                     convergence, &theta, &likelihood_covariance, &fit->iterations);
            if (rc == QOR_MODFIT_DONE && !compute_residuals(p, theta, &r)) rc = QOR_MODFIT_NOT_CONVERGED;
        } else {
            // For OLS and 2SLS, the covariance uses weights of 1 / mse per equation, from the
            // first-stage residuals.
            metric = per_equation_metric(p, r, metric.projected);
        }
    }
    if (rc == QOR_MODFIT_BAD_REQUEST) return rc;
    if (rc == QOR_MODFIT_SINGULAR) {
        report_singular(p, theta, metric.projected);
        return rc;
    }
    if (rc != QOR_MODFIT_DONE) {
        // The message gives the cap, not the number of iterations done.
        xpslog("%1zThe fit did not converge in %i iterations.", max_iterations);
        return rc;
    }
    // the restrictions that hold at the estimates: the linear ones, and after the nonlinear solver
    // each parameter at a bound (held fixed there: the usual rule) and the nonlinear restriction's
    // gradient
    std::vector<double> binding = p.restriction_rows;
    // binding starts with the linear rows. binding_rows appends the rows of bounds and of the
    // nonlinear gradient and raises binding_count.
    int binding_count = p.restrictions;
    if ((p.bounded || !p.nonlinear_restrictions.empty()) && !binding_rows(p, theta, &binding, &binding_count)) {
        xpslog("%1zThe nonlinear restriction cannot be computed at the estimates.");
        return QOR_MODFIT_NOT_CONVERGED;
    }
    for (const auto& [name, index] : p.names.parameters)
        if (!p.active_bounds.empty() && p.active_bounds[static_cast<size_t>(index)] != 0)
            xpslog("%3zThe estimate of %s is at its bound %g: it is held fixed there for its standard error, 0, and "
                   "the covariance of the others.", name.c_str(), theta[static_cast<size_t>(index)]);
    // the parameter covariance: A^-1, under restrictions C - C R' (R C R')^-1 R C
    std::vector<double> covariance = likelihood_covariance;
    // FIML keeps the likelihood covariance; every other method computes A^-1 under its final
    // metric.
    if (request.method != QOR_MODFIT_FIML && !least_squares_covariance(p, r, metric, &covariance)) {
        report_singular(p, theta, metric.projected);
        return QOR_MODFIT_SINGULAR;
    }
    const size_t k = static_cast<size_t>(p.k);
    if (binding_count > 0) {
        const size_t nr = static_cast<size_t>(binding_count);
        // cr = C R', k by nr; rcr = R C R', nr by nr.
        std::vector<double> cr(k * nr, 0.0), rcr(nr * nr, 0.0);
        for (size_t i = 0; i < k; ++i)
            for (size_t j = 0; j < nr; ++j)
                for (size_t c = 0; c < k; ++c) cr[i * nr + j] += covariance[i * k + c] * binding[j * k + c];
        for (size_t i = 0; i < nr; ++i)
            for (size_t j = 0; j < nr; ++j)
                for (size_t c = 0; c < k; ++c) rcr[i * nr + j] += binding[i * k + c] * cr[c * nr + j];
        std::vector<double> inverse;
        if (!spd_inverse(rcr, binding_count, inverse)) {
            xpslog("%1zThe RESTRICT statements contradict each other or repeat one another.");
            return QOR_MODFIT_SINGULAR;
        }
        // covariance -= C R' (R C R')^-1 R C, which leaves no variance along the restricted
        // directions.
        for (size_t i = 0; i < k; ++i)
            for (size_t j = 0; j < k; ++j) {
                double sum = 0.0;
                for (size_t x = 0; x < nr; ++x)
                    for (size_t y = 0; y < nr; ++y) sum += cr[i * nr + x] * inverse[x * nr + y] * cr[j * nr + y];
                covariance[i * k + j] -= sum;
            }
    }
    // the results
    fit->observations_used = rows;
    // Each binding restriction gives back a degree of freedom: 50 rows, 2 equations, 5 parameters
    // and 1 restriction give 100 - 4 = 96.
    fit->degrees_of_freedom = rows * p.m - (p.k - binding_count);
    fit->parameter_count = p.k;
    // Room for up to 32 characters and the terminator; k = 0 still allocates one name.
    fit->parameter_names = new char[k == 0 ? 1 : k][33];
    for (size_t i = 0; i < k; ++i) copy_text(fit->parameter_names[i], 33, upper(request.parameters[i]));
    fit->estimates = copy_out(theta);
    // a parameter held at its bound has no error of its own (rounding leaves a trace of one)
    for (size_t i = 0; i < k && !p.active_bounds.empty(); ++i)
        if (p.active_bounds[i] != 0)
            for (size_t j = 0; j < k; ++j) covariance[i * k + j] = covariance[j * k + i] = 0.0;
    fit->covariance = copy_out(covariance);
    std::vector<double> errors(k);
    for (size_t i = 0; i < k; ++i) errors[i] = std::sqrt(std::max(0.0, covariance[i * k + i]));
    fit->std_errors = copy_out(errors);
    fit->equation_count = p.m;
    fit->equations = new qor_model_fit_equation[m];
    for (size_t j = 0; j < m; ++j) {
        qor_model_fit_equation& e = fit->equations[j];
        const FitEquation& q = p.equations[j];
        copy_text(e.name, sizeof e.name, q.name);
        e.parameters = q.parameters;
        e.sse = weighted_sse(p, r, static_cast<int>(j));
        // rows - q.parameters is positive by the check at the start of fit_model.
        e.mse = e.sse / static_cast<double>(rows - q.parameters);
        e.root_mse = std::sqrt(e.mse);
        e.r_square = qor::make_missing();
        // R-square only for normal-form equations, measured around the weighted mean of y. A
        // constant y leaves it missing.
        if (!q.general) {
            double sum_w = 0.0, sum_wy = 0.0;
            for (size_t row = 0; row < p.rows.size(); ++row) {
                const double w = p.root_weights[row] * p.root_weights[row];
                sum_w += w;
                sum_wy += w * q.dependent_column[p.rows[row]];
            }
            const double mean = sum_wy / sum_w;
            double total = 0.0;
            for (size_t row = 0; row < p.rows.size(); ++row) {
                const double w = p.root_weights[row] * p.root_weights[row];
                const double dev = q.dependent_column[p.rows[row]] - mean;
                total += w * dev * dev;
            }
            if (total > 0.0) e.r_square = 1.0 - e.sse / total;
        }
    }
    // The innovation covariance divides the final weighted residual products by the rows.
    const std::vector<double> innovation = residual_covariance(p, r);
    fit->innovation_covariance = copy_out(innovation);
    const size_t n = static_cast<size_t>(request.observations);
    // Residuals and predictions cover every observation and stay missing outside the sample.
    // Dividing by sqrt w undoes the weighting, and a prediction is y - e.
    std::vector<double> residuals(n * m, qor::make_missing()), predictions(n * m, qor::make_missing());
    for (size_t row = 0; row < p.rows.size(); ++row) {
        const size_t t = static_cast<size_t>(p.rows[row]);
        for (size_t j = 0; j < m; ++j) {
            const double e = r.e[row * m + j] / p.root_weights[row];
            residuals[t * m + j] = e;
            if (!p.equations[j].general) predictions[t * m + j] = p.equations[j].dependent_column[t] - e;
        }
    }
    fit->residuals = copy_out(residuals);
    fit->predictions = copy_out(predictions);
    // the normal log-likelihood at the innovation covariance, with the Jacobian of the residuals
    // with respect to the current endogenous values (1 for a plain normal-form equation)
    double log_det = 0.0, jacobian = 0.0;
    fit->log_likelihood = qor::make_missing();
    // The endogenous Jacobian is square only when each equation belongs to an endogenous variable.
    const bool square = static_cast<int>(p.names.endogenous.size()) == p.m;
    // log L = -n/2 (m (log 2 pi + 1) + log|det S|) + the sum over rows of log|det J_t|. For one
    // normal-form equation that reads no current endogenous value, J_t = 1, giving -n/2 (log 2 pi
    // + 1 + log s^2).
    if (square && log_abs_determinant(innovation, p.m, &log_det)) {
        bool ok = true;
        for (size_t row = 0; ok && row < p.rows.size(); ++row) {
            double term = 0.0;
            ok = log_abs_determinant(std::vector<double>(r.endogenous.begin() + static_cast<long>(row * m * m),
                                                         r.endogenous.begin() + static_cast<long>((row + 1) * m * m)),
                                     p.m, &term);
            jacobian += term;
        }
        if (ok)
            fit->log_likelihood = -0.5 * static_cast<double>(rows) *
                                      (static_cast<double>(p.m) * (kLogTwoPi + 1.0) + log_det) +
                                  jacobian;
    }
    std::vector<qor_model_fit_value> values;
    // Called last, once the estimates, covariance and degrees of freedom are all in fit.
    add_values(source, p, fit, &values);
    fit->value_count = static_cast<int32_t>(values.size());
    fit->values = copy_out(values);
    return QOR_MODFIT_DONE;
}

}  // namespace
}  // namespace qor::model

// The result is allocated before any check, so its status is readable on every later path; the
// caller frees it with modffree. Returns 0 only for a finished fit.
int modfsl(const qor_model_source* source, const qor_model_fit_request* request, qor_model_fit** out) {
    if (out == nullptr) return 1;
    *out = new (std::nothrow) qor_model_fit{};
    if (*out == nullptr) return 1;
    qor_model_fit* fit = *out;
    // A source with an error line, a negative count, or parameters without names or start values
    // is a bad request.
    if (source == nullptr || request == nullptr || source->error_line != 0 || request->parameter_count < 0 ||
        (request->parameter_count > 0 && (request->parameters == nullptr || request->starts == nullptr)) ||
        request->observations < 0 || request->column_count < 0) {
        xpslog("%1zThe model cannot be fitted: its source has errors or the fit request is incomplete.");
        fit->status = QOR_MODFIT_BAD_REQUEST;
        return 1;
    }
    if (request->method != QOR_MODFIT_OLS && request->method != QOR_MODFIT_SUR && request->method != QOR_MODFIT_2SLS &&
        request->method != QOR_MODFIT_FIML) {
        xpslog("%1zThe estimation method %i is not known.", static_cast<int>(request->method));
        fit->status = QOR_MODFIT_BAD_REQUEST;
        return 1;
    }
    // After an allocation failure, arrays already placed in fit stay there for modffree.
    try {
        fit->status = qor::model::fit_model(*source, *request, fit);
    } catch (const std::bad_alloc&) {
        xpmlog(421, 3014);
        fit->status = QOR_MODFIT_NO_MEMORY;
    }
    return fit->status == QOR_MODFIT_DONE ? 0 : 1;
}

void modffree(qor_model_fit* fit) {
    // Each array comes from new[] in fit_model or copy_out, and members never set are still null
    // from the value-initialisation in modfsl, so each delete[] matches on every return path.
    if (fit == nullptr) return;
    delete[] fit->parameter_names;
    delete[] fit->estimates;
    delete[] fit->std_errors;
    delete[] fit->covariance;
    delete[] fit->equations;
    delete[] fit->innovation_covariance;
    delete[] fit->residuals;
    delete[] fit->predictions;
    delete[] fit->values;
    delete fit;
}
