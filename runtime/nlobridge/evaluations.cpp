// Evaluations through the caller's callbacks, and central differences for the derivatives
// that no callback gives. A callback that fails or answers a value that is not a number makes
// the evaluation fail, which the solver treats as a point to step back from.
#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/nlobridge/bridge_solver.h"

namespace qor::nlo {

namespace {

Solver* solver_of(qor_nlo_handle* handle) { return static_cast<Solver*>(handle->state.solver); }

// Step of a central difference in coordinate i: the cube root of the machine epsilon, which
// balances truncation against rounding, scaled by the coordinate's size.
double step_at(double xi) {
    // Computed once; the cube root of the double epsilon is about 6.06e-6, so x = 100 gets a step
    // of about 6.06e-4 and x = 0.5 gets 6.06e-6.
    static const double root = std::cbrt(std::numeric_limits<double>::epsilon());
    return root * std::fmax(1.0, std::fabs(xi));
}

// Rejects NaN and both infinities; a count of 0 passes.
bool all_finite(const double* v, int count) {
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// Stores x in the handle for the callback to read, then runs it; any nonzero return counts as
// failure, and the caller reads the results from handle->state afterwards.
bool call(qor_nlo_handle* handle, qor_nlo_eval_fn callback, const double* x) {
    handle->state.x = x;
    return callback(handle) == 0;
}

// Central differences of a scalar function into d (n).
template <typename Value>
bool difference_gradient(qor_nlo_handle* handle, const double* x, double* d, Value value) {
    Solver* s = solver_of(handle);
    // The shared scratch point starts as a copy of x, so the caller's x is never written; each
    // coordinate is put back before the next one moves.
    s->point.assign(x, x + s->n);
    for (int i = 0; i < s->n; ++i) {
        double h = step_at(x[i]);
        double up = 0, down = 0;
        s->point[i] = x[i] + h;
        if (!value(s->point.data(), &up)) return false;
        s->point[i] = x[i] - h;
        if (!value(s->point.data(), &down)) return false;
        s->point[i] = x[i];
        // Costs 2n evaluations; a failed evaluation ends the whole gradient with no partial
        // result.
        d[i] = (up - down) / (2 * h);
    }
    return true;
}

// Central differences of a gradient into the symmetric h (n * n).
template <typename Gradient>
bool difference_hessian(qor_nlo_handle* handle, const double* x, double* h, Gradient gradient) {
    Solver* s = solver_of(handle);
    int n = s->n;
    // Local vectors rather than s->point, because the gradient lambda may itself difference the
    // objective through s->point and would overwrite this loop's point.
    std::vector<double> point(x, x + n), up(n), down(n);
    for (int j = 0; j < n; ++j) {
        double step = step_at(x[j]);
        point[j] = x[j] + step;
        if (!gradient(point.data(), up.data())) return false;
        point[j] = x[j] - step;
        if (!gradient(point.data(), down.data())) return false;
        point[j] = x[j];
        for (int i = 0; i < n; ++i) h[i * n + j] = (up[i] - down[i]) / (2 * step);
    }
    // Differencing leaves h slightly unsymmetric; each pair is replaced by its mean, so 2.0 and
    // 2.2 both become 2.1.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j) h[i * n + j] = h[j * n + i] = 0.5 * (h[i * n + j] + h[j * n + i]);
    return true;
}

}  // namespace

bool objective_at(qor_nlo_handle* handle, const double* x, double* f) {
    const qor_nlo_capabilities& cap = handle->capabilities;
    // The objective value is read from state.f whichever callback ran, so a gradient or Hessian
    // callback used here must fill state.f as well.
    qor_nlo_eval_fn callback = cap.objective ? cap.objective : cap.gradient ? cap.gradient : cap.hessian;
    if (!callback || !call(handle, callback, x)) return false;
    *f = handle->state.f;
    return std::isfinite(*f);
}

bool gradient_at(qor_nlo_handle* handle, const double* x, double* g) {
    const qor_nlo_capabilities& cap = handle->capabilities;
    int n = solver_of(handle)->n;
    qor_nlo_eval_fn callback = cap.gradient ? cap.gradient : cap.hessian;
    if (callback) {
        if (!call(handle, callback, x)) return false;
        // Copies n values out of the state's gradient slot; memmove allows g to overlap that slot.
        std::memmove(g, handle->state.gradient, sizeof(double) * n);
        return all_finite(g, n);
    }
    return difference_gradient(handle, x, g, [handle](const double* p, double* v) {
        return objective_at(handle, p, v);
    });
}

bool constraint_at(qor_nlo_handle* handle, const double* x, double* c) {
    const qor_nlo_capabilities& cap = handle->capabilities;
    // A Jacobian callback used here must also fill state.constraint, which is read after it.
    qor_nlo_eval_fn callback = cap.constraint ? cap.constraint : cap.jacobian;
    if (!callback || !call(handle, callback, x)) return false;
    *c = handle->state.constraint;
    return std::isfinite(*c);
}

bool constraint_gradient_at(qor_nlo_handle* handle, const double* x, double* d) {
    int n = solver_of(handle)->n;
    if (handle->capabilities.jacobian) {
        if (!call(handle, handle->capabilities.jacobian, x)) return false;
        std::memmove(d, handle->state.jacobian, sizeof(double) * n);
        return all_finite(d, n);
    }
    return difference_gradient(handle, x, d, [handle](const double* p, double* v) {
        return constraint_at(handle, p, v);
    });
}

bool objective_hessian_at(qor_nlo_handle* handle, const double* x, double* h) {
    int n = solver_of(handle)->n;
    if (handle->capabilities.hessian) {
        if (!call(handle, handle->capabilities.hessian, x)) return false;
        // The Hessian slot is read as n * n values, row-major.
        std::memmove(h, handle->state.hessian, sizeof(double) * n * n);
        return all_finite(h, n * n);
    }
    return difference_hessian(handle, x, h, [handle](const double* p, double* g) {
        return gradient_at(handle, p, g);
    });
}

// Always differenced, even when a Hessian callback exists; without a Jacobian callback each of the
// 2n gradients is itself differenced, giving 4n^2 constraint calls.
bool constraint_hessian_at(qor_nlo_handle* handle, const double* x, double* h) {
    return difference_hessian(handle, x, h, [handle](const double* p, double* d) {
        return constraint_gradient_at(handle, p, d);
    });
}

bool needs_differences(const qor_nlo_handle* handle, bool second_order) {
    const qor_nlo_capabilities& cap = handle->capabilities;
    bool nonlinear = cap.has_nonlinear && cap.nonlinear_rows > 0;
    // With no gradient or Hessian callback the objective's gradient must be differenced.
    if (!cap.gradient && !cap.hessian) return true;
    if (nonlinear && !cap.jacobian) return true;
    // Second order differences whenever there is no Hessian callback or a nonlinear row exists,
    // since the constraint Hessian is always differenced.
    if (second_order && (!cap.hessian || nonlinear)) return true;
    return false;
}

}  // namespace qor::nlo
