// Full-information maximum likelihood under normal errors: the likelihood concentrated over the
// innovation covariance, with the log-Jacobian of the residuals in the current endogenous
// values; ascent steps in the least-squares metric, Newton steps near the maximum, and the
// covariance of the estimates from the likelihood's curvature; and the likelihood as the
// objective of the nonlinear solver under bounds and restrictions.
#include <algorithm>
#include <cmath>
#include <vector>

#include "host/model.h"
#include "runtime/model/model_fit_algebra.h"
#include "runtime/model/model_fit_constrained.h"
#include "runtime/model/model_fit_problem.h"

namespace qor::model {
namespace {

// Each iteration tries the step length 1, 1/2, 1/4 and so on down to 2^-40, which is 41 trials in
// all, before it gives up on the direction.
constexpr int kStepHalvings = 40;
// The first accepted step whose largest relative change falls below 1e-6 turns on Newton steps for
// every later iteration, because the flag is never cleared.
constexpr double kNewtonFrom = 1e-6;   // relative step below which Newton steps take over

// Returns the largest |step_i| / (|theta_i| + 1e-8), where the 1e-8 keeps a zero parameter from
// dividing by zero; for example theta (2, 0) with step (0.02, 1e-10) gives max(0.01, 0.01) = 0.01.
double relative_step(const std::vector<double>& theta, const std::vector<double>& step) {
    double largest = 0.0;
    for (size_t i = 0; i < step.size(); ++i) largest = std::max(largest, std::fabs(step[i]) / (std::fabs(theta[i]) + 1e-8));
    return largest;
}

// The rows' m x m blocks of dE/dY.
std::vector<double> block(const Residuals& r, size_t row, size_t m) {
    // The rows' blocks lie one after another in `endogenous`, so with m = 3 row 2 copies entries
    // 18 to 26.
    return std::vector<double>(r.endogenous.begin() + static_cast<long>(row * m * m),
                               r.endogenous.begin() + static_cast<long>((row + 1) * m * m));
}

// Holds only a reference to the Problem, so the Problem must outlive every Likelihood built on it,
// including the ones made inside the objective returned by likelihood_objective.
struct Likelihood {
    const Problem& p;

    // The concentrated log-likelihood without its constant; false where it does not exist.
    bool value(const std::vector<double>& theta, double* out, Residuals* r) const {
        // Fills the caller's Residuals, which maximise_likelihood reuses for every trial point.
        if (!compute_residuals(p, theta, r)) return false;
        std::vector<double> s = residual_covariance(p, *r);
        double log_det = 0.0;
        // A singular or non-positive-definite residual covariance makes log|S| fail, and with it
        // the value.
        if (!log_abs_determinant(s, p.m, &log_det)) return false;
        double jacobian = 0.0;
        const size_t m = static_cast<size_t>(p.m);
        // The Jacobian term is the sum of log|det| of each row's m x m block of dE/dY; a single
        // singular block makes the value not exist.
        for (size_t row = 0; row < p.rows.size(); ++row) {
            double term = 0.0;
            if (!log_abs_determinant(block(*r, row, m), p.m, &term)) return false;
            jacobian += term;
        }
        *out = -0.5 * static_cast<double>(p.rows.size()) * log_det + jacobian;
        // Infinite or NaN totals are refused, so callers treat them like any other point where the
        // value does not exist.
        return std::isfinite(*out);
    }

    // The gradient, and the ascent metric sum J' S^-1 J. The derivatives of dE/dY in the
    // parameters are central differences of its exact values.
    bool gradient(const std::vector<double>& theta, std::vector<double>* g, std::vector<double>* metric) const {
        Residuals r;
        if (!compute_residuals(p, theta, &r)) return false;
        const size_t m = static_cast<size_t>(p.m), k = static_cast<size_t>(p.k), rows = p.rows.size();
        std::vector<double> s_inverse;
        // S^-1 comes from the concentrated covariance; when S cannot be inverted the gradient does
        // not exist.
        if (!spd_inverse(residual_covariance(p, r), p.m, s_inverse)) return false;
        g->assign(k, 0.0);
        if (metric != nullptr) metric->assign(k * k, 0.0);
        // For each row, se holds S^-1 e_row.
        std::vector<double> se(m);
        for (size_t row = 0; row < rows; ++row) {
            for (size_t j = 0; j < m; ++j) {
                double sum = 0.0;
                for (size_t l = 0; l < m; ++l) sum += s_inverse[j * m + l] * r.e[row * m + l];
                se[j] = sum;
            }
            const double* jac = &r.jacobian[row * m * k];
            for (size_t j = 0; j < m; ++j)
                for (size_t i = 0; i < k; ++i) (*g)[i] -= se[j] * jac[j * k + i];
            // Callers that pass no metric, such as hessian, skip the O(m^2 k^2) accumulation.
            if (metric == nullptr) continue;
            for (size_t j = 0; j < m; ++j)
                for (size_t l = 0; l < m; ++l)
                    for (size_t i = 0; i < k; ++i)
                        for (size_t c = 0; c < k; ++c)
                            (*metric)[i * k + c] += jac[j * k + i] * s_inverse[j * m + l] * jac[l * k + c];
        }
        // the Jacobian term: sum over rows of tr(Y^-1 dY/dtheta_i)
        std::vector<std::vector<double>> inverses(rows);
        // Each row's block is inverted column by column, solving against the unit vectors with a
        // fresh copy of the block for each column; a failed solve means the gradient does not
        // exist.
        for (size_t row = 0; row < rows; ++row) {
            std::vector<double>& inverse = inverses[row];
            inverse.assign(m * m, 0.0);
            for (size_t c = 0; c < m; ++c) {
                std::vector<double> a = block(r, row, m), column(m, 0.0);
                column[c] = 1.0;
                if (!lu_solve(a, p.m, column)) return false;
                for (size_t i = 0; i < m; ++i) inverse[i * m + c] = column[i];
            }
        }
        for (size_t i = 0; i < k; ++i) {
            // The step scales with the parameter: theta 2 gives h of about 2.001e-6, while theta 0
            // gives 1e-9.
            const double h = 1e-6 * (std::fabs(theta[i]) + 1e-3);
            std::vector<double> up = theta, down = theta;
            up[i] += h;
            down[i] -= h;
            Residuals ru, rd;
            // Each parameter costs two more full residual evaluations, so one gradient takes 2k +
            // 1 of them.
            if (!compute_residuals(p, up, &ru) || !compute_residuals(p, down, &rd)) return false;
            double trace = 0.0;
            for (size_t row = 0; row < rows; ++row)
                for (size_t a = 0; a < m; ++a)
                    for (size_t b = 0; b < m; ++b) {
                        // `at` picks element (b, a) of the row's block, and it is paired with
                        // element (a, b) of the inverse, so the double sum is tr(Y^-1
                        // dY/dtheta_i), which is the derivative of log|det Y|.
                        const size_t at = row * m * m + b * m + a;
                        const double slope = (ru.endogenous[at] - rd.endogenous[at]) / (2.0 * h);
                        if (slope != 0.0) trace += inverses[row][a * m + b] * slope;
                    }
            (*g)[i] += trace;
        }
        return true;
    }

    // The Hessian: central differences of the gradient, made symmetric.
    bool hessian(const std::vector<double>& theta, std::vector<double>* h) const {
        const size_t k = theta.size();
        h->assign(k * k, 0.0);
        std::vector<double> gu, gd;
        for (size_t j = 0; j < k; ++j) {
            // The outer step of 1e-5 is ten times the gradient's inner step of 1e-6, so the inner
            // central differences sit well inside this one.
            const double step = 1e-5 * (std::fabs(theta[j]) + 1e-3);
            std::vector<double> up = theta, down = theta;
            up[j] += step;
            down[j] -= step;
            // The Hessian needs 2k gradient calls, each of them without the metric.
            if (!gradient(up, &gu, nullptr) || !gradient(down, &gd, nullptr)) return false;
            // The differences in parameter j fill column j of h.
            for (size_t i = 0; i < k; ++i) (*h)[i * k + j] = (gu[i] - gd[i]) / (2.0 * step);
        }
        for (size_t i = 0; i < k; ++i)
            for (size_t j = 0; j < i; ++j) {
                // Averaging (i, j) with (j, i) removes the asymmetry that the differencing leaves,
                // so Cholesky and spd_inverse see a symmetric matrix.
                const double mean = 0.5 * ((*h)[i * k + j] + (*h)[j * k + i]);
                (*h)[i * k + j] = (*h)[j * k + i] = mean;
            }
        return true;
    }
};

}  // namespace

// Updates theta in place and adds to *iterations without resetting it, so the caller's counter can
// include earlier iterations; the starting theta must already give a likelihood that exists.
int maximise_likelihood(const Problem& p, int max_iterations, double convergence, std::vector<double>* theta,
                        std::vector<double>* covariance, int* iterations) {
    const Likelihood likelihood{p};
    Residuals r;
    double current = 0.0;
    if (!likelihood.value(*theta, &current, &r)) return QOR_MODFIT_NOT_CONVERGED;
    std::vector<double> g, a, d, curvature;
    bool newton = false, converged = false;
    for (int iteration = 1; iteration <= max_iterations && !converged; ++iteration) {
        ++*iterations;
        if (!likelihood.gradient(*theta, &g, &a)) return QOR_MODFIT_NOT_CONVERGED;
        // near the maximum: Newton steps on the likelihood's curvature; else ascent in the
        // least-squares metric
        bool stepped = false;
        // Newton steps use the negated Hessian; when the Hessian fails or its negation is not
        // positive definite, the iteration falls back to the ascent step below.
        if (newton && likelihood.hessian(*theta, &curvature)) {
            // At a maximum the Hessian is negative definite, so its negation can be
            // Cholesky-factored, and d = (-H)^-1 g.
            for (double& v : curvature) v = -v;
            if (cholesky(curvature, p.k)) {
                d = g;
                cholesky_solve(curvature, p.k, d);
                stepped = true;
            }
        }
        if (!stepped) {
            // The metric is factored in place; a metric that is not positive definite ends the fit
            // as singular.
            if (!cholesky(a, p.k)) return QOR_MODFIT_SINGULAR;
            d = g;
            cholesky_solve(a, p.k, d);
        }
        double lambda = 1.0, trial_value = 0.0;
        std::vector<double> trial(theta->size());
        bool accepted = false;
        for (int halving = 0; halving <= kStepHalvings; ++halving, lambda *= 0.5) {
            for (size_t i = 0; i < trial.size(); ++i) trial[i] = (*theta)[i] + lambda * d[i];
            // A trial point where the likelihood does not exist is halved again rather than
            // rejected outright.
            if (!likelihood.value(trial, &trial_value, &r)) continue;
            // A step is accepted unless it lowers the value by more than 1e-12 of its size, so
            // flat steps near the maximum still pass.
            if (trial_value >= current - 1e-12 * std::fabs(current)) {
                accepted = true;
                break;
            }
        }
        // The size is taken from the full direction d, not from the accepted lambda * d.
        const double relative = relative_step(*theta, d);
        if (!accepted) {
            // When no length is accepted, the fit fails only if d is still large; for example,
            // with convergence 1e-8 a relative step under 1e-5 ends the loop and counts as near
            // enough.
            if (relative > 1e3 * convergence) return QOR_MODFIT_NOT_CONVERGED;
            break;
        }
        *theta = trial;
        current = trial_value;
        if (relative < kNewtonFrom) newton = true;
        converged = relative <= convergence;
    }
    // After running out of iterations, the last direction must lie within 1000 times the
    // tolerance; with zero iterations d is empty, relative_step gives 0, and the check passes.
    if (!converged && relative_step(*theta, d) > 1e3 * convergence) return QOR_MODFIT_NOT_CONVERGED;
    // the covariance of the estimates: the inverse of the negative curvature
    if (!likelihood.hessian(*theta, &curvature)) return QOR_MODFIT_SINGULAR;
    // The covariance is the inverse of the negated Hessian at the final theta; if that matrix is
    // not positive definite, the result is SINGULAR.
    for (double& v : curvature) v = -v;
    if (!spd_inverse(curvature, p.k, *covariance)) return QOR_MODFIT_SINGULAR;
    return QOR_MODFIT_DONE;
}

// Hands the solver a function to minimise: the negated log-likelihood with its negated gradient
// and curvature; p is captured by reference.
FitObjective likelihood_objective(const Problem& p) {
    return [&p](const std::vector<double>& theta, double* value, std::vector<double>* gradient,
                std::vector<double>* curvature) {
        const Likelihood likelihood{p};
        Residuals r;
        double log_likelihood = 0.0;
        // When the value does not exist, nothing else is computed and the objective reports
        // failure.
        if (!likelihood.value(theta, &log_likelihood, &r)) return false;
        *value = -log_likelihood;
        if (gradient != nullptr) {
            if (!likelihood.gradient(theta, gradient, nullptr)) return false;
            for (double& v : *gradient) v = -v;
        }
        if (curvature != nullptr) {
            if (!likelihood.hessian(theta, curvature)) return false;
            for (double& v : *curvature) v = -v;
        }
        return true;
    };
}

// Gives the curvature-based covariance at any theta, for example at the constrained solver's
// result.
bool likelihood_covariance(const Problem& p, const std::vector<double>& theta, std::vector<double>* covariance) {
    const Likelihood likelihood{p};
    std::vector<double> curvature;
    if (!likelihood.hessian(theta, &curvature)) return false;
    for (double& v : curvature) v = -v;
    return spd_inverse(curvature, p.k, *covariance);
}

}  // namespace qor::model
