// The bridge's entries: start and reset (records to their defaults), the option parser,
// initialise (checks the caller's records and reads the linear rows), run and release.
#include "runtime/nlobridge/bridge_entries.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>

#include "host/print.h"
#include "runtime/nlobridge/bridge_solver.h"
#include "runtime/nlobridge/ipopt_problem.h"
#include "runtime/nlobridge/option_text.h"
#include "runtime/nlobridge/print_tables.h"

namespace qor::nlo {

namespace {

// One solve at a time in the process: the solver's sparse linear algebra (sequential MUMPS in
// the Debian build) keeps state of its own that two solves at once would share.
std::mutex g_solve_lock;

// Logs a refusal as an error, keeps it in the handle, and answers 1.
int refuse(qor_nlo_handle* handle, const char* format, ...) {
    // The message is cut to fit the handle's buffer, and the handle must not be null.
    va_list args;
    va_start(args, format);
    std::vsnprintf(handle->message, sizeof handle->message, format, args);
    va_end(args);
    xpslog("%1z%s", handle->message);
    return 1;
}

// The state's gradient, Hessian and Jacobian pointers point into the deleted solver's vectors, so
// the whole state is cleared with it. With no solver, this only clears the state.
void free_solver(qor_nlo_handle* handle) {
    delete static_cast<Solver*>(handle->state.solver);
    handle->state = qor_nlo_state{};
}

// Capabilities are cleared too, so after start or reset the caller must supply them again before
// initialising.
void set_defaults(qor_nlo_handle* handle) {
    free_solver(handle);
    default_options(&handle->options);
    handle->capabilities = qor_nlo_capabilities{};
    handle->output = qor_nlo_output{};
    handle->message[0] = '\0';
}

bool valid_technique(int technique) {
    return technique == QOR_NLO_TECH_NEWTON || technique == QOR_NLO_TECH_QUASI_NEWTON ||
           technique == QOR_NLO_TECH_LARGE_QUASI_NEWTON || technique == QOR_NLO_TECH_SMALL_CONSTRAINED;
}

// Every capability bit must come with its callback or arrays.
int check_capabilities(qor_nlo_handle* handle) {
    // A bit announced in the word must have its callback or arrays. Linear constraints pass
    // without pass_lincon when there are no rows, and a nonlinear constraint is accepted with
    // either callback.
    const qor_nlo_capabilities& cap = handle->capabilities;
    struct Announced { int32_t bit; bool present; const char* what; };
    const Announced announced[] = {
        {QOR_NLO_OBJECTIVE, cap.objective != nullptr, "an objective"},
        {QOR_NLO_GRADIENT, cap.gradient != nullptr, "a gradient"},
        {QOR_NLO_HESSIAN, cap.hessian != nullptr, "a Hessian"},
        {QOR_NLO_BOUNDS, cap.lower && cap.upper, "bounds"},
        {QOR_NLO_LINEAR, cap.pass_lincon != nullptr || cap.linear_rows == 0, "linear constraints"},
        {QOR_NLO_NONLINEAR, cap.constraint != nullptr || cap.jacobian != nullptr, "a nonlinear constraint"},
        {QOR_NLO_JACOBIAN, cap.jacobian != nullptr, "a Jacobian"},
    };
    for (const Announced& a : announced)
        if ((cap.word & a.bit) && !a.present)
            return refuse(handle, "The qornlobr bridge was told of %s it was not given.", a.what);
    // At least one of objective, gradient or Hessian must be given, whatever the word says.
    if (!cap.objective && !cap.gradient && !cap.hessian)
        return refuse(handle, "The qornlobr bridge was given no objective.");
    if (cap.has_bounds && !(cap.lower && cap.upper))
        return refuse(handle, "The qornlobr bridge was given bounds without their arrays.");
    if (cap.has_linear) {
        if (cap.linear_equalities < 0 || cap.linear_rows < cap.linear_equalities)
            return refuse(handle, "The qornlobr bridge was given %d linear rows with %d equalities.",
                          cap.linear_rows, cap.linear_equalities);
        if (cap.linear_rows > 0 && !cap.pass_lincon)
            return refuse(handle, "The qornlobr bridge was given linear rows without a way to read them.");
    }
    if (cap.has_nonlinear) {
        // The number of nonlinear rows may only be 0 or 1, with no more equalities than rows.
        if (cap.nonlinear_rows < 0 || cap.nonlinear_rows > 1 || cap.nonlinear_equalities < 0 ||
            cap.nonlinear_equalities > cap.nonlinear_rows)
            return refuse(handle,
                          "The qornlobr bridge takes at most one nonlinear constraint, not %d with %d equalities.",
                          cap.nonlinear_rows, cap.nonlinear_equalities);
        if (cap.nonlinear_rows == 1 && !cap.constraint && !cap.jacobian)
            return refuse(handle, "The qornlobr bridge was given a nonlinear constraint without its callback.");
    }
    return 0;
}

// Reads the linear rows through pass_lincon.
int read_rows(qor_nlo_handle* handle, Solver* solver) {
    // Rows are stored one after another, n values each: with n = 3, row 2 fills rows[6] to
    // rows[8]. Each row starts as zeros before the callback fills it, and a row or right-hand side
    // with any NaN or infinity is refused.
    const qor_nlo_capabilities& cap = handle->capabilities;
    if (!cap.has_linear) return 0;
    solver->linear_equalities = cap.linear_equalities;
    solver->linear_rows = cap.linear_rows;
    solver->rows.assign(static_cast<size_t>(cap.linear_rows) * solver->n, 0.0);
    solver->rhs.assign(cap.linear_rows, 0.0);
    for (int r = 0; r < cap.linear_rows; ++r) {
        double* row = &solver->rows[static_cast<size_t>(r) * solver->n];
        if (cap.pass_lincon(handle, r, row, &solver->rhs[r]) != 0)
            return refuse(handle, "The qornlobr bridge could not read linear row %d.", r);
        bool finite = std::isfinite(solver->rhs[r]);
        for (int i = 0; i < solver->n; ++i) finite = finite && std::isfinite(row[i]);
        if (!finite) return refuse(handle, "Linear row %d given to the qornlobr bridge is not a row of numbers.", r);
    }
    return 0;
}

}  // namespace

// Only start sets the version; reset keeps it.
int bridge_start(qor_nlo_handle* handle) {
    if (!handle) return 1;
    set_defaults(handle);
    handle->version = kNloBridgeVersion;
    return 0;
}

int bridge_reset(qor_nlo_handle* handle) {
    if (!handle) return 1;
    set_defaults(handle);
    return 0;
}

// An exception while parsing becomes a refusal; a null handle answers 1.
int bridge_parse_options(qor_nlo_handle* handle, const char* text) {
    try {
        return parse_option_text(handle, text);
    } catch (const std::exception&) {
        return handle ? refuse(handle, "The qornlobr bridge ran out of memory reading its options.") : 1;
    }
}

// Drops any earlier solver, checks options and capabilities, then builds the solver and exposes
// its work arrays through the state. It must follow option parsing and the capability setup, and
// come before bridge_run. Any failure leaves no solver behind.
int bridge_initialise(qor_nlo_handle* handle) try {
    if (!handle) return 1;
    free_solver(handle);
    handle->message[0] = '\0';
    const qor_nlo_options& o = handle->options;
    if (o.n < 1 || !o.solution)
        return refuse(handle, "The qornlobr bridge needs at least one weight and a place for the solution.");
    if (!valid_technique(o.technique))
        return refuse(handle, "Technique %d is not one of the qornlobr bridge (2, 10, 13 or 14).", o.technique);
    if (check_capabilities(handle) != 0) return 1;
    // needs_differences is asked only when differencing is off, and its answer decides whether
    // initialising goes on.
    if (!o.difference && needs_differences(handle, false))
        return refuse(handle, "The qornlobr bridge needs a derivative that no callback gives.");

    Solver* solver = new Solver;
    // The solver is attached at once, so the catch and the row-reading failure can free it through
    // free_solver.
    handle->state.solver = solver;
    solver->n = o.n;
    solver->technique = o.technique;
    if (handle->capabilities.has_nonlinear) {
        solver->nonlinear_rows = handle->capabilities.nonlinear_rows;
        solver->nonlinear_equalities = handle->capabilities.nonlinear_equalities;
    }
    solver->gradient.assign(o.n, 0.0);
    // The Hessian is kept dense, n by n, and the Jacobian holds one row of n values, matching the
    // single nonlinear constraint allowed.
    solver->hessian.assign(static_cast<size_t>(o.n) * o.n, 0.0);
    solver->jacobian.assign(o.n, 0.0);
    handle->state.n = o.n;
    handle->state.gradient = solver->gradient.data();
    handle->state.hessian = solver->hessian.data();
    handle->state.jacobian = solver->jacobian.data();
    // A row that cannot be read or is not finite frees the solver, so bridge_run then refuses.
    if (read_rows(handle, solver) != 0) {
        free_solver(handle);
        return 1;
    }
    return 0;
} catch (const std::exception&) {
    free_solver(handle);
    return refuse(handle, "The qornlobr bridge ran out of memory setting up the problem.");
}

// Solves from the current solution array and records the status in the state as well as returning
// it. Without a solver, it refuses and answers module failure.
int bridge_run(qor_nlo_handle* handle) {
    if (!handle) return QOR_NLO_MODULE_FAILURE;
    Solver* solver = static_cast<Solver*>(handle->state.solver);
    if (!solver) {
        refuse(handle, "The qornlobr bridge was run without being initialised.");
        return handle->state.status = QOR_NLO_MODULE_FAILURE;
    }
    int status = QOR_NLO_MODULE_FAILURE;
    try {
        const qor_nlo_capabilities& cap = handle->capabilities;
        solver->start_point.assign(handle->options.solution, handle->options.solution + solver->n);
        print_tables_before_run(handle);
        bool crossed = false;
        // Only when bounds are given: one variable with lower above upper is enough.
        for (int i = 0; cap.has_bounds && i < solver->n; ++i) crossed = crossed || cap.lower[i] > cap.upper[i];
        // Crossed bounds leave no point at all: the solver is not asked.
        if (crossed) {
            status = QOR_NLO_INFEASIBLE;
        } else {
            // Only the solve holds the lock; printing the tables before and after runs outside it.
            std::lock_guard<std::mutex> guard(g_solve_lock);
            status = solve_with_ipopt(handle);
        }
        handle->state.status = status;
        print_tables_after_run(handle);
    } catch (const std::exception&) {
        refuse(handle, "The qornlobr bridge failed while solving (out of memory or a solver fault).");
        status = QOR_NLO_MODULE_FAILURE;
    }
    // This is written again so that the status of an exception caught after printing began also
    // reaches the state.
    handle->state.status = status;
    return status;
}

// Only the solver and state are freed; options and capabilities stay, so a later bridge_initialise
// can use them again.
int bridge_release(qor_nlo_handle* handle) {
    if (!handle) return 1;
    free_solver(handle);
    return 0;
}

}  // namespace qor::nlo
