// The bridge's print tables. A table is printed when the print level admits it (level 1 the
// summary tables, level 2 all) and the caller named it in the output settings; a print option of
// the option text sets the level and, when the caller named no table, prints that level's tables.
#include "runtime/nlobridge/print_tables.h"

#include <cmath>
#include <cstring>
#include <string>

#include "host/print.h"
#include "runtime/nlobridge/bridge_solver.h"

namespace qor::nlo {

namespace {

// The tables that print level 1 admits; level 2 admits any table.
const char* const kSummaryTables[] = {"ProblemDescription", "ConvergenceStatus", "ParameterEstimatesResults"};

bool is_summary_table(const char* table) {
    for (const char* t : kSummaryTables)
        if (std::strcmp(t, table) == 0) return true;
    return false;
}

// Every printing function below reads problem sizes and results through this pointer, so they may
// only run once state.solver points at a Solver.
Solver* solver_of(const qor_nlo_handle* handle) { return static_cast<Solver*>(handle->state.solver); }

void heading(const qor_nlo_handle* handle, const char* table, const char* text) {
    // strnlen bounds the title to its field, so a title that fills the field without a NUL is
    // still read only within it.
    std::string title(handle->output.title, strnlen(handle->output.title, sizeof handle->output.title));
    xpskip(1);
    if (!title.empty()) xpsout("%s", title.c_str());
    xpsout("%s (%s)", text, table);
}

const char* technique_name(int technique) {
    switch (technique) {
        case QOR_NLO_TECH_NEWTON: return "interior point, exact Hessian";
        case QOR_NLO_TECH_QUASI_NEWTON: return "interior point, limited-memory BFGS";
        case QOR_NLO_TECH_LARGE_QUASI_NEWTON: return "interior point, limited-memory BFGS, long memory";
        case QOR_NLO_TECH_SMALL_CONSTRAINED: return "interior point, exact Hessian, adaptive barrier";
        default: return "none";
    }
}

// Any code not listed, the negative ones included, reads as "Failed".
const char* status_text(int status) {
    switch (status) {
        case QOR_NLO_SOLVED: return "Converged";
        case QOR_NLO_SOLVED_ACCEPTABLE: return "Converged to the acceptable level";
        case QOR_NLO_INFEASIBLE: return "No feasible point";
        case QOR_NLO_ITERATION_LIMIT: return "Iteration limit reached";
        case QOR_NLO_FUNCTION_LIMIT: return "Function-call limit reached";
        case QOR_NLO_TIME_LIMIT: return "Time limit reached";
        case QOR_NLO_UNBOUNDED: return "Iterates diverge";
        case QOR_NLO_NUMERICAL_FAILURE: return "No progress possible";
        default: return "Failed";
    }
}

void print_vector(const char* label, const std::vector<double>& values) {
    xpsout("%8s %10s %16s", "Index", "", label);
    // Indexes are printed from 1, to match the X1, X2, ... of the constraint table.
    for (size_t i = 0; i < values.size(); ++i) xpsout("%8i %10s %16.8g", static_cast<int>(i + 1), "", values[i]);
}

}  // namespace

bool table_printed(const qor_nlo_handle* handle, const char* table) {
    // The option text's level wins when it set one (0 or more); otherwise the output settings'
    // level is used.
    int level = handle->options.print_level >= 0 ? handle->options.print_level : handle->output.print_level;
    if (level <= 0 || (level == 1 && !is_summary_table(table))) return false;
    // When the caller named no table, a table prints only if the option text set the level: PSHORT
    // alone prints the three summary tables, while an output level of 2 with no names prints
    // nothing.
    if (!handle->output.tables[0]) return handle->options.print_level >= 0;
    // The name list holds at most 16 entries and ends at the first null one.
    for (const char* const* t = handle->output.tables; t < handle->output.tables + 16 && *t; ++t)
        if (std::strcmp(*t, table) == 0) return true;
    return false;
}

void print_tables_before_run(qor_nlo_handle* handle) {
    const Solver* s = solver_of(handle);
    const qor_nlo_capabilities& cap = handle->capabilities;
    if (table_printed(handle, "ProblemDescription")) {
        heading(handle, "ProblemDescription", "Problem description");
        xpsout("Weights                       %i", s->n);
        xpsout("Linear equality rows          %i", s->linear_equalities);
        // The equality rows come first among the linear rows, so the rest are inequalities: 5 rows
        // with 2 equalities gives 3.
        xpsout("Linear inequality rows        %i", s->linear_rows - s->linear_equalities);
        xpsout("Nonlinear constraints         %i", s->nonlinear_rows);
        xpsout("Bounds                        %s", cap.has_bounds ? "yes" : "no");
        xpsout("Technique                     %i (%s)", s->technique, technique_name(s->technique));
    }
    if (table_printed(handle, "InputOptions")) {
        const qor_nlo_options& o = handle->options;
        heading(handle, "InputOptions", "Options");
        xpsout("MAXITER   %i", o.max_iterations);
        xpsout("MAXFUNC   %i", o.max_function_calls);
        xpsout("MAXTIME   %g", o.max_time);
        xpsout("GCONV     %g", o.gconv);
        xpsout("ABSGCONV  %g", o.absgconv);
        xpsout("FCONV     %g", o.fconv);
        xpsout("ABSFCONV  %g", o.absfconv);
        xpsout("XCONV     %g", o.xconv);
        xpsout("ABSXCONV  %g", o.absxconv);
    }
    if (table_printed(handle, "ParameterEstimatesStart")) {
        heading(handle, "ParameterEstimatesStart", "Starting point");
        print_vector("Start", s->start_point);
    }
    if (table_printed(handle, "LinCon")) {
        heading(handle, "LinCon", "Linear constraints");
        for (int r = 0; r < s->linear_rows; ++r) {
            xps("%4i ", r + 1);
            // Coefficients are stored row by row, n per row; row r starts at r*n, computed in
            // size_t.
            for (int i = 0; i < s->n; ++i) xps(" %+.6g*X%i", s->rows[static_cast<size_t>(r) * s->n + i], i + 1);
            // Rows below linear_equalities print with "=", the rest with ">=".
            xpsout(" %s %.8g", r < s->linear_equalities ? "=" : ">=", s->rhs[r]);
        }
    }
    if (table_printed(handle, "IterStart")) {
        heading(handle, "IterStart", "Iteration start");
        xpsout("Weights %i, technique %i", s->n, s->technique);
    }
}

void print_tables_after_run(qor_nlo_handle* handle) {
    const Solver* s = solver_of(handle);
    int status = handle->state.status;
    if (table_printed(handle, "IterHist")) {
        heading(handle, "IterHist", "Iteration history");
        xpsout("%5s %14s %11s %11s %10s %10s %8s", "Iter", "Objective", "Infeas", "DualInf", "Barrier",
               "Step", "Alpha");
        for (const std::string& line : s->history) xpsout("%s", line.c_str());
    }
    if (table_printed(handle, "IterStop")) {
        heading(handle, "IterStop", "Iteration stop");
        xpsout("Iterations                    %i", handle->state.iterations);
        xpsout("Objective evaluations         %i", s->function_calls);
    }
    if (table_printed(handle, "ConvergenceStatus")) {
        heading(handle, "ConvergenceStatus", "Convergence status");
        xpsout("Status %i: %s", status, status_text(status));
    }
    // A negative status stops here, so only the history, stop and status tables appear and no
    // solution table is printed.
    if (status < 0) return;
    if (table_printed(handle, "ParameterEstimatesResults")) {
        heading(handle, "ParameterEstimatesResults", "Solution");
        // The solution is read as the first n values of options.solution.
        print_vector("Weight", std::vector<double>(handle->options.solution, handle->options.solution + s->n));
        xpsout("Objective %.10g", handle->state.final_objective);
    }
    if (table_printed(handle, "LinConSol")) {
        heading(handle, "LinConSol", "Linear constraints at the solution");
        // Stops at the shorter of the row count and row_values, so a run that left fewer row
        // values prints only those.
        for (int r = 0; r < s->linear_rows && r < static_cast<int>(s->row_values.size()); ++r)
            xpsout("%4i %16.8g %s %.8g", r + 1, s->row_values[r], r < s->linear_equalities ? "=" : ">=", s->rhs[r]);
    }
    if (table_printed(handle, "Lagrange")) {
        heading(handle, "Lagrange", "Lagrange multipliers");
        print_vector("Multiplier", s->lambda);
    }
    if (table_printed(handle, "ProjGrad")) {
        // The bound multipliers: what is left of the gradient of the Lagrangian at each weight.
        heading(handle, "ProjGrad", "Bound multipliers");
        std::vector<double> net(s->z_lower.size());
        // Each entry is the lower multiplier minus the upper one; the table is as long as z_lower,
        // and any entries past the end of z_upper stay 0.
        for (size_t i = 0; i < net.size() && i < s->z_upper.size(); ++i) net[i] = s->z_lower[i] - s->z_upper[i];
        print_vector("Multiplier", net);
    }
}

}  // namespace qor::nlo
