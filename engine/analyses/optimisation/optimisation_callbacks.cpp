// The callbacks the optimisation hands to the nonlinear bridge: objective, gradient and Hessian of
// the return and variance objectives and of the quantile objective, the standard-deviation and
// value-at-risk constraints with the former's Jacobian, and the linear rows. Each finds the
// problem through the bridge's options.owner (the analysis's RSKNLOCOMM). The solver sees every
// measure in the problem's unit (problem.scale): returns and deviations over it, variances over
// its square, so that its tolerances mean the same whatever the currency of the values.
#include "engine/analyses/optimisation/optimisation_measures.h"
#include "host/missing.h"

namespace {

RSKNLOCOMM* comm_of(qor_nlo_handle* handle) { return static_cast<RSKNLOCOMM*>(handle->options.owner); }

double unit_of(const RSKNLOCOMM* comm) { return comm->problem.scale > 0.0 ? comm->problem.scale : 1.0; }

// f = x' S x over the packed S, and when g is given the gradient 2 S x into it.
double variance_and_gradient(const double* s, int32_t n, const double* x, double* g) {
    if (g != nullptr)
        for (int32_t c = 0; c < n; ++c) g[c] = 0.0;
    double f = 0.0;
    for (int64_t i = 0; i < n; ++i) {
        const double* row = s + i * (i + 1) / 2;
        for (int64_t j = 0; j <= i; ++j) {
            const double sij = row[j];
            f += (i == j ? 1.0 : 2.0) * x[i] * x[j] * sij;
            if (g == nullptr) continue;
            g[j] += 2.0 * x[i] * sij;
            if (i != j) g[i] += 2.0 * x[j] * sij;
        }
    }
    return f;
}

double negative_return(const RSKNLOCOMM* comm, const double* x) {
    return -opt_measure_return(comm->problem.scenarios, comm->problem.n, x) / unit_of(comm);
}

}  // namespace

int optobj_ret(qor_nlo_handle* handle) {
    RSKNLOCOMM* comm = comm_of(handle);
    handle->state.f = negative_return(comm, handle->state.x);
    ++handle->state.objective_calls;
    return 0;
}

int optgrad_ret(qor_nlo_handle* handle) {
    RSKNLOCOMM* comm = comm_of(handle);
    handle->state.f = negative_return(comm, handle->state.x);
    const double* mu = comm->problem.scenarios->means;
    const double unit = unit_of(comm);
    for (int32_t c = 0; c < comm->problem.n; ++c) handle->state.gradient[c] = -mu[c] / unit;
    ++handle->state.gradient_calls;
    return 0;
}

int optobj_std(qor_nlo_handle* handle) {
    RSKNLOCOMM* comm = comm_of(handle);
    const double unit = unit_of(comm);
    handle->state.f =
        variance_and_gradient(comm->problem.covariance, comm->problem.n, handle->state.x, nullptr) / (unit * unit);
    ++handle->state.objective_calls;
    return 0;
}

int optgrad_std(qor_nlo_handle* handle) {
    RSKNLOCOMM* comm = comm_of(handle);
    const double square = unit_of(comm) * unit_of(comm);
    handle->state.f =
        variance_and_gradient(comm->problem.covariance, comm->problem.n, handle->state.x, handle->state.gradient) / square;
    for (int32_t c = 0; c < comm->problem.n; ++c) handle->state.gradient[c] /= square;
    ++handle->state.gradient_calls;
    return 0;
}

int opthess_std(qor_nlo_handle* handle) {
    RSKNLOCOMM* comm = comm_of(handle);
    const int64_t n = comm->problem.n;
    const double* s = comm->problem.covariance;
    const double square = unit_of(comm) * unit_of(comm);
    handle->state.f = variance_and_gradient(s, comm->problem.n, handle->state.x, handle->state.gradient) / square;
    for (int64_t c = 0; c < n; ++c) handle->state.gradient[c] /= square;
    // The Hessian 2S does not depend on x. It is written on every request: the bridge gives each
    // run fresh storage, so a matrix written only once would be lost on the next solve.
    double* h = handle->state.hessian;
    for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j <= i; ++j) {
            const double value = 2.0 * s[i * (i + 1) / 2 + j] / square;
            h[i * n + j] = value;
            h[j * n + i] = value;
        }
    ++handle->state.hessian_calls;
    return 0;
}

int optobj_var(qor_nlo_handle* handle) {
    RSKNLOCOMM* comm = comm_of(handle);
    const double q = opt_portfolio_quantile(comm->res, comm->problem.scenarios, handle->state.x);
    handle->state.f = qor::is_missing(q) ? q : -q / unit_of(comm);
    ++handle->state.objective_calls;
    return qor::is_missing(q) ? 1 : 0;
}

int optcon_std(qor_nlo_handle* handle) {
    RSKNLOCOMM* comm = comm_of(handle);
    const double unit = unit_of(comm), t = comm->problem.target / unit;
    handle->state.constraint =
        t * t - variance_and_gradient(comm->problem.covariance, comm->problem.n, handle->state.x, nullptr) / (unit * unit);
    ++handle->state.constraint_calls;
    return 0;
}

int optjac_std(qor_nlo_handle* handle) {
    RSKNLOCOMM* comm = comm_of(handle);
    const double unit = unit_of(comm), t = comm->problem.target / unit;
    double* d = handle->state.jacobian;
    handle->state.constraint =
        t * t - variance_and_gradient(comm->problem.covariance, comm->problem.n, handle->state.x, d) / (unit * unit);
    for (int32_t c = 0; c < comm->problem.n; ++c) d[c] = -d[c] / (unit * unit);
    ++handle->state.jacobian_calls;
    return 0;
}

int optcon_var(qor_nlo_handle* handle) {
    RSKNLOCOMM* comm = comm_of(handle);
    const double q = opt_portfolio_quantile(comm->res, comm->problem.scenarios, handle->state.x);
    handle->state.constraint = qor::is_missing(q) ? q : (comm->problem.target + q) / unit_of(comm);
    ++handle->state.constraint_calls;
    return qor::is_missing(q) ? 1 : 0;
}

int pass_lincon(qor_nlo_handle* handle, int row, double* coefficients, double* rhs) {
    RSKNLOCOMM* comm = comm_of(handle);
    const RSKOPTPROBLEM& p = comm->problem;
    const int32_t rows = p.equalities + p.inequalities;
    if (row < 0 || row >= rows) return 1;
    const double* source = p.matrix + static_cast<int64_t>(row) * p.n;
    for (int32_t c = 0; c < p.n; ++c) coefficients[c] = source[c];
    *rhs = p.rhs[row];
    return 0;
}
