// The estimation's working form of a fit request, shared by the least-squares iterations and the
// full-information maximum likelihood: the equations, the usable rows, the restrictions, the
// instruments, and the residuals with their derivatives.
#pragma once
#include <string>
#include <vector>

#include "runtime/model/model_fit_evaluate.h"
#include "runtime/model/model_source.h"

namespace qor::model {

struct FitEquation {
    const Statement* statement = nullptr;
    bool general = false;              // EQ.name: the expression is the residual
    int dependent = -1;                // normal form: index of y among the endogenous
    const double* dependent_column = nullptr;
    int parameters = 0;                // parameters it reads
    std::string name;
};

struct Problem {
    FitNames names;
    std::vector<FitEquation> equations;
    std::vector<int> rows;             // usable observations
    std::vector<double> root_weights;  // sqrt of each usable row's weight (1 without WEIGHT)
    int k = 0, m = 0;
    std::vector<double> restriction_rows;   // R (r x k) and the values q with R theta = q
    std::vector<double> restriction_values;
    int restrictions = 0;
    // BOUNDS (one per parameter, infinite where none) and the RESTRICT items not linear in the
    // parameters: a fit with either goes to the nonlinear solver
    std::vector<double> lower, upper;
    bool bounded = false;
    std::vector<const StatementItem*> nonlinear_restrictions;
    std::vector<int> active_bounds;    // after such a fit: +1 at the upper bound, -1 at the lower, else 0
    std::vector<double> instruments;   // rows x p, weighted, for 2SLS
    int instrument_count = 0;
    std::vector<double> instrument_factor;  // Cholesky factor of Z'Z
    int set_up_failure = 0;            // QOR_MODFIT_* of a set-up that failed after its message
};

// Residuals of every usable row: e (rows x m), their parameter derivatives J ((rows x m) x k) and
// their derivatives with respect to the current endogenous values Y ((rows x m) x m); rows scaled
// by the square root of the weight (Y is not).
struct Residuals {
    std::vector<double> e, jacobian, endogenous;
};

// The residual of equation q at observation t; false where it does not exist (*not_finite, when
// given, is set where a value is not finite).
bool evaluate_row(const Problem& p, const FitEquation& q, int t, const double* theta, Dual* out,
                  bool* not_finite = nullptr);
// The residuals of every usable row at theta; false when one cannot be computed.
bool compute_residuals(const Problem& p, const std::vector<double>& theta, Residuals* r);
// Cross products of the residuals over the rows, divided by the rows (m x m).
std::vector<double> residual_covariance(const Problem& p, const Residuals& r);

// Full-information maximum likelihood under normal errors from theta (the least-squares
// estimates): maximises the likelihood concentrated over the innovation covariance,
// -n/2 log|S(theta)| + sum over rows of log|det dE/dY|. Fills the covariance of the estimates from
// the likelihood's curvature. QOR_MODFIT_DONE, _SINGULAR or _NOT_CONVERGED.
int maximise_likelihood(const Problem& p, int max_iterations, double convergence, std::vector<double>* theta,
                        std::vector<double>* covariance, int* iterations);

}  // namespace qor::model
