// The optimisation's nonlinear solves through the bridge module "qornlobr": the problem record
// (bounds, linear rows in the greater-or-equal form, the nonlinear constraint), the module loaded
// once per run and reset for every later solve, the capabilities announced with their callbacks,
// the technique chosen by problem and size, and the results read back per target.
#include <cmath>
#include <cstring>

#include "engine/analyses/optimisation/optimisation_measures.h"
#include "engine/analyses/optimisation/optimisation_nlo.h"
#include "engine/analyses/optimisation/optimisation_run.h"
#include "engine/analyses/sensitivity/sensitivity_shifts.h"
#include "engine/tables/upcall_table.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

constexpr double kLargest = 1.7976931348623157e+308;
constexpr int kInconsistentProblem = 9999;
// The solver's tolerances (the default GCONV=1e-13 with them) are set for measures of returns:
// a problem whose largest cell deviation lies in [1e-4, 1) is handed over as it is; another (values
// in a currency, under VARKIND=VALUE) in the power of ten that brings that deviation into
// [0.1, 1), so that its solve does not depend on the currency's unit. (Brought to [0.01, 0.1), the
// least standard deviation of a book of 60 cells in currency ended 6e-7 above scipy's.)
constexpr double kReturnScaleLow = 1e-4;
constexpr double kReturnScaleHigh = 1.0;

const char* const kPrintTables[] = {
    "InputOptions", "IterHist", "IterStop", "ConvergenceStatus", "Lagrange", "ProjGrad",
    "ParameterEstimatesStart", "ParameterEstimatesResults", "ProblemDescription", "IterStart", "LinCon",
    "LinConSol",
};

bool has_return_row(int32_t problem) { return problem == RSKOPT_MIN_STD || problem == RSKOPT_MIN_VAR; }
bool has_nonlinear(int32_t problem) { return problem == RSKOPT_MAX_RETURN_STD || problem == RSKOPT_MAX_RETURN_VAR; }

void* alloc_doubles(RSKCON* con, int64_t count, const char* label) {
    if (count < 1 || count > INT64_MAX / 8) {
        rsk_upcalls.rskmem_no_memory(con, SIZE_MAX, label);
        return nullptr;
    }
    return rsa_run_alloc(con, static_cast<size_t>(count * 8), label);
}

// The nonlinear solver's bounds: with no bounds data set every weight lies in [0, 1]; a cell with
// only an upper bound u gets the lower bound 0 when u >= 0, else none; with only a lower bound l
// the upper bound 1 when l <= 1, else none. A bound at or beyond 1e19 in magnitude is none on its
// side (rsaport_cell_bounds, the rule of every solver path), handed over as the largest double.
void nonlinear_bounds(const RSKOPTCONS& cons, int32_t n, double* lower, double* upper) {
    for (int32_t c = 0; c < n; ++c) {
        rsaport_cell_bounds(cons, c, true, &lower[c], &upper[c]);
        if (std::isinf(lower[c])) lower[c] = lower[c] < 0.0 ? -kLargest : kLargest;
        if (std::isinf(upper[c])) upper[c] = upper[c] < 0.0 ? -kLargest : kLargest;
    }
}

// Row r of the problem's matrix from constraint i of the user's constraints; an LE row is turned
// into the greater-or-equal form.
void user_row(const RSKOPTCONS& cons, int32_t i, int32_t n, double* row, double* rhs) {
    const double sign = cons.type[i] == RSKOPT_CON_LE ? -1.0 : 1.0;
    for (int32_t c = 0; c < n; ++c) row[c] = 0.0;
    for (int32_t e = 0; e < cons.coefficients; ++e)
        if (cons.coefficient_row[e] == i) row[cons.coefficient_cell[e]] += sign * cons.coefficient_value[e];
    *rhs = sign * cons.rhs[i];
}

}  // namespace

void znlo_output(const RSKCON* con, qor_nlo_handle* h, int print) {
    h->output.flags = 7;
    h->output.delivery = con != nullptr ? con->output_manager : 0;
    std::memset(h->output.title, ' ', sizeof h->output.title);
    std::memset(h->output.subtitle, ' ', sizeof h->output.subtitle);
    std::memcpy(h->output.title, "Risk", 4);
    std::memcpy(h->output.subtitle, "Risk", 4);
    if (print) {
        size_t i = 0;
        for (; i < sizeof kPrintTables / sizeof kPrintTables[0]; ++i) h->output.tables[i] = kPrintTables[i];
        h->output.tables[i] = nullptr;
        h->output.print_level = 2;
    } else {
        h->output.tables[0] = nullptr;
        h->output.print_level = 0;
    }
    // A module of the older release prints from settings of its own: the caller's titles and
    // table names are cleared and both its levels set to the summary.
    if (h->version == kNloOlderModuleVersion) {
        std::memset(h->output.title, 0, sizeof h->output.title);
        std::memset(h->output.subtitle, 0, sizeof h->output.subtitle);
        std::memset(static_cast<void*>(h->output.tables), 0, sizeof h->output.tables);
        h->output.print_level = 1;
        h->options.print_level = 1;
    }
}

int32_t znlo_technique(int32_t problem, int32_t n) {
    if (has_nonlinear(problem)) return n <= 19 ? QOR_NLO_TECH_SMALL_CONSTRAINED : QOR_NLO_TECH_QUASI_NEWTON;
    if (n <= 39) return QOR_NLO_TECH_NEWTON;
    return n <= 199 ? QOR_NLO_TECH_QUASI_NEWTON : QOR_NLO_TECH_LARGE_QUASI_NEWTON;
}

void znlo_bounds(const RSKOPTCONS* cons, int32_t n, double* lower, double* upper) {
    nonlinear_bounds(*cons, n, lower, upper);
}

int znlostri(RSKCON* con, RSKNLOCOMM* nlo) {
    RSKOPTRES* res = nlo->res;
    RSKOPTPROBLEM& p = nlo->problem;
    const RSKOPTCONS& cons = res->constraints;
    const int32_t n = res->n;
    int32_t eq = 0, ineq = 0;
    for (int32_t i = 0; i < cons.count; ++i) {
        if (cons.type[i] == RSKOPT_CON_EQ) ++eq;
        else ++ineq;
    }
    p.n = n;
    p.equalities = 1 + eq;
    p.inequalities = ineq + (has_return_row(res->problem) ? 1 : 0);
    p.nonlinear_equalities = 0;
    p.nonlinear_inequalities = has_nonlinear(res->problem) ? 1 : 0;
    const int64_t rows = static_cast<int64_t>(p.equalities) + p.inequalities;
    p.solution = static_cast<double*>(alloc_doubles(con, static_cast<int64_t>(n) + 1, "optimization solution structure"));
    p.lower = static_cast<double*>(alloc_doubles(con, n, "optimization bounds"));
    p.upper = static_cast<double*>(alloc_doubles(con, n, "optimization bounds"));
    p.matrix = static_cast<double*>(alloc_doubles(con, rows * n, "optimization constraint elements list"));
    p.rhs = static_cast<double*>(alloc_doubles(con, rows, "optimization constraint values list"));
    if (p.solution == nullptr || p.lower == nullptr || p.upper == nullptr || p.matrix == nullptr || p.rhs == nullptr) {
        if (con->run_block != nullptr) con->run_block->abort = 1;
        return 1;
    }
    nonlinear_bounds(cons, n, p.lower, p.upper);
    // Row 0 the budget, then the EQ constraints, then LE and GE, then the Return row.
    for (int32_t c = 0; c < n; ++c) p.matrix[c] = 1.0;
    p.rhs[0] = 1.0;
    int32_t r = 1;
    for (int32_t i = 0; i < cons.count; ++i)
        if (cons.type[i] == RSKOPT_CON_EQ) user_row(cons, i, n, &p.matrix[static_cast<int64_t>(r) * n], &p.rhs[r]), ++r;
    for (int32_t i = 0; i < cons.count; ++i)
        if (cons.type[i] != RSKOPT_CON_EQ) user_row(cons, i, n, &p.matrix[static_cast<int64_t>(r) * n], &p.rhs[r]), ++r;
    return 0;
}

namespace {

// The unit the solver sees the problem's measures in.
double problem_unit(const double* covariance, int32_t n) {
    double largest = 0.0;
    for (int64_t c = 0; c < n; ++c) {
        const double variance = covariance[c * (c + 1) / 2 + c];
        if (std::isfinite(variance) && variance > largest) largest = variance;
    }
    const double deviation = std::sqrt(largest);
    if (!(deviation > 0.0) || (deviation >= kReturnScaleLow && deviation < kReturnScaleHigh)) return 1.0;
    return std::pow(10.0, std::floor(std::log10(deviation)) + 1.0);
}

}  // namespace

void znlo_scenarios(RSKNLOCOMM* nlo, const RSKOPTINFO* info) {
    RSKOPTPROBLEM& p = nlo->problem;
    p.scenarios = info;
    p.covariance = nlo->res->covariance;
    p.scale = problem_unit(p.covariance, p.n);
    if (!has_return_row(nlo->res->problem)) return;
    const int64_t last = static_cast<int64_t>(p.equalities) + p.inequalities - 1;
    for (int32_t c = 0; c < p.n; ++c) p.matrix[last * p.n + c] = info->means[c] / p.scale;
}

void znlo_target(RSKNLOCOMM* nlo, double target) {
    RSKOPTPROBLEM& p = nlo->problem;
    p.target = target;
    const double unit = p.scale > 0.0 ? p.scale : 1.0;
    if (has_return_row(nlo->res->problem)) p.rhs[p.equalities + p.inequalities - 1] = target / unit;
    for (int32_t c = 0; c <= p.n; ++c) p.solution[c] = 0.0;
}

int znloinit(RSKCON* con, RSKNLOCOMM* nlo) {
    qor_nlo_handle& h = nlo->handle;
    RSKOPTPROBLEM& p = nlo->problem;
    const int32_t problem = nlo->res->problem;
    if (!nlo->loaded) {
        if (qor_nlo_load(kNloBridgeModule, &h) != 0) return 1;
        nlo->loaded = 1;
    } else if (h.entries.reset == nullptr || h.entries.reset(&h) != 0) {
        xpslog("could not load %s bridge: Bye.", kNloBridgeModule);
        return 1;
    }
    qor_nlo_capabilities& caps = h.capabilities;
    std::memset(&caps, 0, sizeof caps);
    switch (problem) {
    case RSKOPT_MAX_RETURN_STD:
    case RSKOPT_MAX_RETURN_VAR:
        caps.word |= QOR_NLO_OBJECTIVE | QOR_NLO_GRADIENT;
        caps.objective = &optobj_ret;
        caps.gradient = &optgrad_ret;
        break;
    case RSKOPT_MIN_STD:
        caps.word |= QOR_NLO_OBJECTIVE | QOR_NLO_GRADIENT | QOR_NLO_HESSIAN;
        caps.objective = &optobj_std;
        caps.gradient = &optgrad_std;
        caps.hessian = &opthess_std;
        break;
    default:
        caps.word |= QOR_NLO_OBJECTIVE;
        caps.objective = &optobj_var;
        break;
    }
    if (p.lower == nullptr || p.upper == nullptr) {
        xebug("I_HAVE_BOUNDS: Problem with LB and UB");
        return kInconsistentProblem;
    }
    caps.word |= QOR_NLO_BOUNDS;
    caps.has_bounds = 1;
    caps.lower = p.lower;
    caps.upper = p.upper;
    if (p.equalities < 0 || p.inequalities < 0) {
        xebug("I_HAVE_LINEAR_CONSTRAINTS: Problem with Linear Constraints");
        return kInconsistentProblem;
    }
    caps.has_linear = 1;
    caps.linear_equalities = p.equalities;
    caps.linear_rows = p.equalities + p.inequalities;
    caps.word |= QOR_NLO_LINEAR;
    caps.pass_lincon = &pass_lincon;
    if (has_nonlinear(problem)) {
        if (p.nonlinear_equalities < 0 || p.nonlinear_inequalities < 0) {
            xebug("I_HAVE_NONLINEAR_CONSTRAINTS: Problem with NonLinear Constraints");
            return kInconsistentProblem;
        }
        caps.has_nonlinear = 1;
        caps.nonlinear_equalities = 0;
        caps.nonlinear_rows = 1;
        caps.word |= QOR_NLO_NONLINEAR;
        if (problem == RSKOPT_MAX_RETURN_STD) {
            caps.constraint = &optcon_std;
            caps.jacobian = &optjac_std;
            caps.word |= QOR_NLO_JACOBIAN;
        } else {
            caps.constraint = &optcon_var;
        }
    }
    h.options.control &= ~1;
    h.options.owner = nlo;
    h.options.minimise = 1;
    h.options.difference = 1;
    h.options.n = p.n;
    h.options.solution = p.solution;
    if (nlo->options != nullptr && nlo->options[0] != '\0' && h.entries.parse_options(&h, nlo->options) != 0) return 1;
    if (h.options.technique <= 0) h.options.technique = znlo_technique(problem, p.n);
    znlo_output(con, &h, nlo->res->print);
    return h.entries.initialise(&h) != 0 ? 1 : 0;
}

int znlorun(RSKCON*, RSKNLOCOMM* nlo) {
    nlo->status = nlo->handle.entries.run(&nlo->handle);
    return nlo->status;
}

void znlopost(RSKNLOCOMM* nlo, RSKOPTRESULT* result, const RSKOPTINFO* info, int32_t k, int32_t objective,
              int32_t constraint) {
    RSKOPTPROBLEM& p = nlo->problem;
    const qor_nlo_state& state = nlo->handle.state;
    if (nlo->status < 0) {
        result->objective[k] = result->constraint[k] = qor::missing();
        for (int32_t c = 0; c < p.n; ++c) p.solution[c] = qor::missing();
        return;
    }
    result->solved[k] = 1;
    // The solver's values are in the problem's unit.
    const double unit = p.scale > 0.0 ? p.scale : 1.0;
    const double f = state.final_objective;
    if (objective == RSKOPT_RETURN) result->objective[k] = -f * unit;
    else if (objective == RSKOPT_STD) result->objective[k] = std::sqrt(f > 0.0 ? f : 0.0) * unit;
    else result->objective[k] = f * unit;
    for (int32_t c = 0; c < p.n; ++c)
        if (std::fabs(p.solution[c]) < kOptZeroWeight) p.solution[c] = 0.0;
    const double t = p.target, value = state.final_constraint;
    if (constraint == RSKOPT_RETURN) {
        double sum = 0.0;
        for (int32_t c = 0; c < p.n; ++c) sum += info->means[c] * p.solution[c];
        result->constraint[k] = sum;
    } else if (constraint == RSKOPT_STD) {
        const double v = t * t - value * unit * unit;
        result->constraint[k] = std::sqrt(v > 0.0 ? v : 0.0);
    } else {
        result->constraint[k] = t - value * unit;
    }
}
