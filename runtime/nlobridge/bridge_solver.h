// The bridge's own solver record (kept in handle->state.solver between initialise and release)
// and the evaluations the solver makes through the caller's callbacks.
#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "host/nlo_bridge.h"

namespace qor::nlo {

// Why the bridge stopped the solver itself, from its per-iteration check.
enum class StopReason { none, function_limit, time_limit, converged, callback_failed, stalled };

struct Solver {
    int n = 0;
    int technique = 0;
    // The linear rows as handed over, row-major, with their right-hand sides.
    int linear_equalities = 0;
    int linear_rows = 0;
    std::vector<double> rows;
    std::vector<double> rhs;
    int nonlinear_rows = 0;       // 0 or 1
    int nonlinear_equalities = 0;
    // Buffers behind the state record's slots.
    std::vector<double> gradient, hessian, jacobian;
    // Scratch for differencing.
    std::vector<double> point;
    // The run's bookkeeping.
    int function_calls = 0;
    int iterations = 0;
    double last_objective = 0;
    bool has_last_objective = false;
    StopReason stop = StopReason::none;
    // An objective without a gradient callback is differenced and may have kinks (a quantile of
    // portfolio values has one wherever two scenarios swap places): at a kink the solver's
    // optimality measure never gets small. The best feasible point the solver evaluated, and the
    // feasible iterations since it last improved, let the bridge stop there.
    bool kinked = false;
    bool has_best = false;
    double best_objective = 0;
    std::vector<double> best_point;
    int stalled_iterations = 0;
    bool has_stall_mark = false;
    double stall_mark = 0;           // the best value when the count of stalled iterations began
    std::chrono::steady_clock::time_point started;
    // Results of the last run (for the print tables).
    std::vector<double> start_point, lambda, z_lower, z_upper, row_values;
    std::vector<std::string> history;
};

// Objective at x: through the objective callback, else the gradient or Hessian callback.
bool objective_at(qor_nlo_handle* handle, const double* x, double* f);
// Gradient at x into g (n): the gradient callback, else the Hessian callback, else central
// differences of the objective.
bool gradient_at(qor_nlo_handle* handle, const double* x, double* g);
// Nonlinear constraint at x.
bool constraint_at(qor_nlo_handle* handle, const double* x, double* c);
// Its gradient at x into d (n): the Jacobian callback, else central differences.
bool constraint_gradient_at(qor_nlo_handle* handle, const double* x, double* d);
// Objective Hessian at x into h (n * n, row-major): the Hessian callback, else differences of
// the gradient.
bool objective_hessian_at(qor_nlo_handle* handle, const double* x, double* h);
// Constraint Hessian at x into h: differences of the constraint gradient.
bool constraint_hessian_at(qor_nlo_handle* handle, const double* x, double* h);

// Whether the problem needs a derivative that no callback gives (the bridge differences it).
bool needs_differences(const qor_nlo_handle* handle, bool second_order);

}  // namespace qor::nlo
