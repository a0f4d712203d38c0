// The estimation under BOUNDS and nonlinear RESTRICT statements: reading the bounds, handing the
// fit's objective to the nonlinear optimisation bridge, and settling the estimates exactly on
// the restrictions and bounds that hold at the solution.
#pragma once
#include <functional>
#include <vector>

#include "runtime/model/model_fit_problem.h"

namespace qor::model {

// Reads every BOUNDS statement of the source into p->lower and p->upper (one per parameter; an
// infinite value is no bound) and sets p->bounded. False after a message: a bound on a name that
// is not an estimated parameter, a comparison of two parameters or of two numbers, a bound that
// is not a number, or a lower bound above an upper one.
bool read_bounds(const qor_model_source& source, Problem* p);

// The value of a nonlinear restriction (left - right) and its gradient in the parameters at
// theta; false where it cannot be computed.
bool restriction_value(const Problem& p, const StatementItem& item, const std::vector<double>& theta, double* value,
                       std::vector<double>* gradient);

// The fit's objective at theta: its value, its gradient and a positive semidefinite curvature
// (k x k, rows); false where it cannot be computed. The gradient and curvature are wanted only
// when their pointers are not null.
using FitObjective =
    std::function<bool(const std::vector<double>& theta, double* value, std::vector<double>* gradient,
                       std::vector<double>* curvature)>;

// Minimises the objective from theta under the bounds, the linear restrictions and the nonlinear
// restrictions of p through the nonlinear optimisation bridge, then settles the solution on the
// constraints that hold there with equality by Newton steps on their conditions. On
// QOR_MODFIT_DONE theta holds the estimates and p->active_bounds the parameters at a bound
// (+1 upper, -1 lower, 0 free). Else, after a message, QOR_MODFIT_NOT_CONVERGED, or
// QOR_MODFIT_BAD_REQUEST when no parameters meet the constraints or the bridge cannot be loaded.
int minimise_constrained(Problem* p, const FitObjective& objective, int max_iterations, double convergence,
                         std::vector<double>* theta, int* iterations);

// Minus the concentrated log-likelihood of full-information maximum likelihood, its gradient and
// its curvature (the likelihood's, differenced): the objective FIML hands the nonlinear solver.
// The problem must outlive the objective.
FitObjective likelihood_objective(const Problem& p);
// The covariance of FIML estimates: the inverse of the likelihood's negative curvature at theta
// (without regard to restrictions). False when it is singular.
bool likelihood_covariance(const Problem& p, const std::vector<double>& theta, std::vector<double>* covariance);

// The rows of every restriction that holds with equality at theta (k values each): the linear
// restrictions, a unit row per parameter at a bound, the gradient of each nonlinear restriction.
// The covariance of the estimates is taken under them. False when a nonlinear restriction
// cannot be computed at theta.
bool binding_rows(const Problem& p, const std::vector<double>& theta, std::vector<double>* rows, int* count);

}  // namespace qor::model
