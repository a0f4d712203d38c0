// The optimisation's finish: the decision cells are collected from the aggregation, every output
// group, horizon and target is solved by the nonlinear bridge or by linear programmes, the
// weights and the buy and sell amounts go into the cells' result blocks, and the blocks are
// rolled up into the coarser cells.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/analyses/optimisation/optimisation_constraints.h"
#include "engine/analyses/optimisation/optimisation_lp.h"
#include "engine/analyses/optimisation/optimisation_measures.h"
#include "engine/analyses/optimisation/optimisation_nlo.h"
#include "engine/analyses/optimisation/optimisation_options.h"
#include "engine/analyses/optimisation/optimisation_run.h"
#include "engine/analyses/sensitivity/sensitivity_shifts.h"
#include "engine/output/aggregation.h"
#include "engine/tables/run_block.h"
#include "host/missing.h"
#include "host/print.h"

namespace {

double get_double(const uint8_t* at) {
    double x;
    std::memcpy(&x, at, sizeof x);
    return x;
}
void put_double(uint8_t* at, double x) { std::memcpy(at, &x, sizeof x); }

// The bridge's optimality tolerance is absolute on the solver's scale, and the variance of daily
// returns is of the order 1e-5: at the bridge's default 1e-8 a minimum-variance solve stops with
// weights off by 1e-3. The analysis asks for 1e-13; a variance problem that the solver ends only at
// its acceptable level, short of it, is said (warn_acceptable).
constexpr const char kDefaultOptions[] = "GCONV=1e-13";
// A weight of a linear programme's answer may lie this far (relative to the bound, at least
// absolute) outside its bound: the simplex method meets bounds to 1e-9.
constexpr double kBoundSlack = 1e-7;
// A weight beyond this in magnitude, where its bound on that side is none, marks an unbounded
// programme (the nonlinear bridge's threshold for diverging iterates).
constexpr double kDivergingWeight = 1e10;

// A return within this (relative to the target, absolute below 1) of a target meets it, as the
// bridge meets its rows to 1e-8.
constexpr double kReturnSlack = 1e-8;

// The bridge solves the variance problems and, under BRUTEVAROPT, the least value at risk; linear
// programmes the others (the value-at-risk limit by the search of optimisation_var_limit.cpp: a
// quantile's kinks leave the bridge's differenced derivatives stepping about until its limits).
bool uses_nonlinear(const RSKOPTRUN* opt) {
    const int32_t p = opt->res.problem;
    return p == RSKOPT_MAX_RETURN_STD || p == RSKOPT_MIN_STD || (p == RSKOPT_MIN_VAR && opt->brute_var);
}

// Reads the bounds, then the constraints; a failure is 598/8130 with the data set's reference.
int read_datasets(RSKCON* con, RSKOPTRUN* opt) {
    RSKOPTRES& res = opt->res;
    for (RSKOPTDS* ds : {&res.bounds, &res.lincon}) {
        if (ds->kind == 0) continue;
        const int rc = condsr(con, &res, ds);
        if (rc == 0) continue;
        xpmlog(598, 8130, ds->reference_length, ds->reference);
        return rc;
    }
    return 0;
}

RSKNLOCOMM* nonlinear_record(RSKCON* con, RSKOPTRUN* opt) {
    if (opt->nlo != nullptr) return opt->nlo;
    auto* nlo = static_cast<RSKNLOCOMM*>(rsa_run_alloc(con, sizeof(RSKNLOCOMM), "optimization NLO communication structure"));
    if (nlo == nullptr) return nullptr;
    nlo->con = con;
    nlo->anlproc = opt->run;
    nlo->res = &opt->res;
    // The analysis's tolerance first, so that the step's NLOPTIONS, written after it, prevail.
    std::string text = kDefaultOptions;
    const std::string user = rsaport_option_text(con->nloptions_node);
    if (!user.empty()) text += " " + user;
    char* options = static_cast<char*>(rsa_run_alloc(con, text.size() + 1, "optimization NLO communication structure"));
    if (options == nullptr) return nullptr;
    std::memcpy(options, text.c_str(), text.size() + 1);
    nlo->options = options;
    if (znlostri(con, nlo) != 0) return nullptr;
    opt->nlo = nlo;
    return nlo;
}

void warn_unsolved(RSKOPTRUN* opt, int32_t g, int32_t h, double target, int32_t status, bool nonlinear) {
    const RSKNAMEREC& name = opt->run->analysis->name.name;
    const std::string cause = rsaport_unsolved_cause(opt, rsaport_info(opt, g, h), target, status, nonlinear);
    // Horizons are numbered from 1 as in OPTSUM's SimulationTime, groups from 0 as its SimulationCase.
    xpmlog(598, 8142, target, name.length, name.text, g, h + 1, cause.c_str());
}

// A variance problem (its derivatives are the callbacks', not differences) that the bridge ended
// at its acceptable level, short of its optimality tolerance: the weights are written, and the
// log says that they may lie off the optimum. The value-at-risk search ends so by design (its
// objective has kinks where the tolerance is never met); the option's page says what it gives.
void warn_acceptable(RSKOPTRUN* opt, int32_t g, int32_t h, double target, int32_t status) {
    if (status != QOR_NLO_SOLVED_ACCEPTABLE || opt->res.problem == RSKOPT_MIN_VAR) return;
    const RSKNAMEREC& name = opt->run->analysis->name.name;
    xpmlog(598, 8147, target, name.length, name.text, g, h + 1);
}

// A value-at-risk limit answered by the best mix found, not a proved optimum: the log says why
// and how far below the least bound of its return known it may lie.
void warn_unproved(const RSKOPTRUN* opt, int32_t g, int32_t h, double target, double achieved) {
    if (opt->lp_unproved == 0) return;
    char limit[80];
    std::snprintf(limit, sizeof limit, "the exact search stopped at its limit of %lld nodes",
                  static_cast<long long>(opt->lp_nodes));
    char large[160];
    std::snprintf(large, sizeof large,
                  "more than %zu draws can lose more than the limit, too many for the exact search, so only the "
                  "local search was made",
                  kVarLimitExactDraws);
    const char* const why[] = {
        "", limit, "a cell has no bound on a side, so only the local search was made",
        "the exact search failed, so only the local search's weights are given",
        "the quantile weighs two order statistics and the exact search kept both within the limit, more than the "
        "limit asks",
        large,
        "a draw can lose over a million times the limit within the bounds, too wide for the exact search, so only "
        "the local search was made"};
    std::string cause = why[opt->lp_unproved <= 6 ? opt->lp_unproved : 3];
    const double bound = opt->lp_return_bound;
    char gap[160];
    if (!qor::is_missing(bound) && !qor::is_missing(achieved) && bound != 0.0) {
        std::snprintf(gap, sizeof gap, "; its return may lie up to %.3g%% below the optimum (the least bound known is %g)",
                      std::fmax(0.0, (bound - achieved) / std::fabs(bound)) * 100.0, bound);
    } else {
        std::snprintf(gap, sizeof gap, "; no bound of its return is known");
    }
    cause += gap;
    const RSKNAMEREC& name = opt->run->analysis->name.name;
    xpmlog(598, 8148, target, name.length, name.text, g, h + 1, cause.c_str());
}

// Takes the answer of the linear programmes for target k (weights in opt->lp_solution + 1): the
// weights below the written cut become 0, and the expected shortfall reached under a shortfall
// limit is that of the weights. False, with the weights missing, when the programmes found none.
bool take_programme_answer(RSKOPTRUN* opt, RSKOPTINFO* info, RSKOPTRESULT* result, int32_t k) {
    RSKOPTRES& res = opt->res;
    double* x = opt->lp_solution + 1;
    if (qor::is_missing(result->objective[k])) {
        for (int32_t c = 0; c < res.n; ++c) x[c] = qor::missing();
        return false;
    }
    // Weights outside the bounds the programme was given are no answer: the simplex method ended
    // on numbers it could not hold. A weight beyond 1e10 on a side without a bound has left every
    // portfolio behind (a weight is a fraction of the book): the programme is unbounded there, as
    // the nonlinear bridge says of its iterates.
    for (int32_t c = 0; c < res.n; ++c) {
        double lower = 0.0, upper = 0.0;
        rsaport_cell_bounds(res.constraints, c, false, &lower, &upper);
        int32_t failed = RSKOPT_LP_SOLVED;
        if (qor::is_missing(x[c]) || x[c] < lower - kBoundSlack * std::fmax(1.0, std::fabs(lower)) ||
            x[c] > upper + kBoundSlack * std::fmax(1.0, std::fabs(upper)))
            failed = RSKOPT_LP_FAILED;
        else if ((std::isinf(upper) && x[c] > kDivergingWeight) || (std::isinf(lower) && x[c] < -kDivergingWeight))
            failed = RSKOPT_LP_UNBOUNDED;
        if (failed == RSKOPT_LP_SOLVED) continue;
        for (int32_t d = 0; d < res.n; ++d) x[d] = qor::missing();
        result->objective[k] = result->constraint[k] = qor::missing();
        opt->lp_status = failed;
        return false;
    }
    result->solved[k] = 1;
    for (int32_t c = 0; c < res.n; ++c)
        if (!qor::is_missing(x[c]) && x[c] < kOptZeroWeight && x[c] > -kOptZeroWeight) x[c] = 0.0;
    // The objective and the constraint written are the measures of the weights written (after the
    // zero rule), not the programme's rows: the limit row's activity is the shortfall's bound, not
    // the shortfall (under a slack limit the threshold and excesses need not reach their least
    // sum), and the value at risk's threshold "VAR" may lie below the weights' value at risk (any
    // threshold between two order statistics is optimal in its last programme; on a mix fixed by
    // rows 0.0158073 where the mix's is 0.0159108).
    switch (res.problem) {
        case RSKOPT_MIN_VAR:
            result->objective[k] = opt_measure_var(&res, info, x);
            result->constraint[k] = opt_measure_return(info, res.n, x);
            break;
        case RSKOPT_MAX_RETURN_ES:
            result->objective[k] = opt_measure_return(info, res.n, x);
            result->constraint[k] = opt_measure_es(&res, info, x);
            break;
        case RSKOPT_MIN_ES:
            result->objective[k] = opt_measure_es(&res, info, x);
            result->constraint[k] = opt_measure_return(info, res.n, x);
            break;
        default: break;
    }
    return true;
}

// The answer of the linear programmes to one value-at-risk target, kept beside the search's.
struct ProgrammeAnswer {
    bool solved = false;
    double objective = 0.0, constraint = 0.0;
    std::vector<double> weights;
};

// Under BRUTEVAROPT the nonlinear search of the value at risk is local: from all weights 0 it may
// end far above the linear programmes' answer (twice it on a book of 60 cells). The programmes
// solve the target first, the search then starts from all weights 0 as without them, and the
// better of the two answers is kept, so the option never answers worse than the analysis does
// without it. (Started from the programmes' weights the search stays near them, and on a balance
// sheet of four cells ended 1.5% above the mix it finds from 0.)
int solve_programme_first(RSKCON* con, RSKOPTRUN* opt, int32_t g, int32_t h, int32_t k, ProgrammeAnswer* answer) {
    RSKOPTRESULT* result = rsaport_results(opt, g, h);
    if (rsaport_lp_solve(con, opt, g, h, k) != 0) return 1;
    RSKOPTINFO* info = rsaport_info(opt, g, h);
    answer->solved = take_programme_answer(opt, info, result, k);
    answer->weights.assign(opt->lp_solution + 1, opt->lp_solution + 1 + opt->res.n);
    // The programmes' threshold may lie below the value at risk of their weights (any threshold
    // between two order statistics is optimal in the last programme): the two answers compare,
    // and the one kept is written, as the value at risk of the weights, as the search's is.
    if (answer->solved) answer->objective = opt_measure_var(&opt->res, info, answer->weights.data());
    answer->constraint = result->constraint[k];
    result->solved[k] = 0;
    return 0;
}

// Keeps the programmes' answer to target k when the search found none or a higher value at risk.
void keep_better_answer(const ProgrammeAnswer& answer, RSKOPTRESULT* result, int32_t k, double* solution,
                        int32_t* status) {
    if (!answer.solved) return;
    if (*status >= 0 && !qor::is_missing(result->objective[k]) && result->objective[k] <= answer.objective) return;
    *status = QOR_NLO_SOLVED;
    result->solved[k] = 1;
    result->objective[k] = answer.objective;
    result->constraint[k] = answer.constraint;
    std::copy(answer.weights.begin(), answer.weights.end(), solution);
}

// The nonlinear search of the value at risk (BRUTEVAROPT) is local and solves each target from
// its own start: a target may end on a worse mix, or none, where another target's mix also meets
// its return target. Each target takes the mix of least value at risk among the solved ones whose
// return reaches its target (a target the least-risk mix meets takes that mix), so the answers
// never depend on which start found the better mix.
void take_better_mixes(RSKOPTRESULT* result, int32_t n, double* solutions, int32_t* statuses) {
    const int32_t targets = result->target_count;
    for (int32_t k = 0; k < targets; ++k) {
        const double target = result->targets[k];
        const double slack = kReturnSlack * std::fmax(1.0, std::fabs(target));
        int32_t best = statuses[k] >= 0 ? k : -1;
        for (int32_t j = 0; j < targets; ++j) {
            if (j == k || statuses[j] < 0 || qor::is_missing(result->objective[j]) ||
                qor::is_missing(result->constraint[j]) || result->constraint[j] < target - slack)
                continue;
            if (best < 0 || result->objective[j] < result->objective[best]) best = j;
        }
        if (best < 0 || best == k) continue;
        statuses[k] = statuses[best];
        result->solved[k] = 1;
        result->objective[k] = result->objective[best];
        result->constraint[k] = result->constraint[best];
        std::copy(solutions + static_cast<std::ptrdiff_t>(best) * n, solutions + static_cast<std::ptrdiff_t>(best + 1) * n,
                  solutions + static_cast<std::ptrdiff_t>(k) * n);
    }
}

// Solves every target of group g and horizon h. 0, or the code that fails the analysis.
int solve_pair(RSKCON* con, RSKOPTRUN* opt, int32_t g, int32_t h) {
    RSKOPTRES& res = opt->res;
    RSKOPTINFO* info = rsaport_info(opt, g, h);
    RSKOPTRESULT* result = rsaport_results(opt, g, h);
    const RSKNAMEREC& name = opt->run->analysis->name.name;
    if (getcovmat(con, &res, info) != 0) return 1;
    if (checklindep(con, &res, &name, g, h) != 0) return 1;
    opt_current_measures(&res, info, result);
    RSKNLOCOMM* nlo = nullptr;
    if (uses_nonlinear(opt)) {
        nlo = nonlinear_record(con, opt);
        if (nlo == nullptr) return 1;
        znlo_scenarios(nlo, info);
    }
    if (nlo != nullptr) {
        const int32_t targets = result->target_count;
        std::vector<double> solutions(static_cast<size_t>(targets) * static_cast<size_t>(res.n));
        std::vector<int32_t> statuses(static_cast<size_t>(targets));
        const bool search = res.problem == RSKOPT_MIN_VAR;
        for (int32_t k = 0; k < targets; ++k) {
            double* solution = solutions.data() + static_cast<std::ptrdiff_t>(k) * res.n;
            int32_t& status = statuses[static_cast<size_t>(k)];
            znlo_target(nlo, result->targets[k]);
            ProgrammeAnswer programme;
            if (search && solve_programme_first(con, opt, g, h, k, &programme) != 0) return 1;
            const int started = znloinit(con, nlo);
            if (started != 0) return started;
            znlorun(con, nlo);
            znlopost(nlo, result, info, k, opt->objective, opt->constraint);
            status = nlo->status;
            std::copy(nlo->problem.solution, nlo->problem.solution + res.n, solution);
            if (search) keep_better_answer(programme, result, k, solution, &status);
        }
        if (search) take_better_mixes(result, res.n, solutions.data(), statuses.data());
        for (int32_t k = 0; k < targets; ++k) {
            const int32_t status = statuses[static_cast<size_t>(k)];
            if (status < 0) warn_unsolved(opt, g, h, result->targets[k], status, true);
            warn_acceptable(opt, g, h, result->targets[k], status);
            rsaport_store_solution(opt, g, h, k, solutions.data() + static_cast<std::ptrdiff_t>(k) * res.n);
        }
        return 0;
    }
    for (int32_t k = 0; k < result->target_count; ++k) {
        if (rsaport_lp_solve(con, opt, g, h, k) != 0) return 1;
        if (!take_programme_answer(opt, info, result, k))
            warn_unsolved(opt, g, h, result->targets[k], opt->lp_status, false);
        else if (res.problem == RSKOPT_MAX_RETURN_VAR)
            warn_unproved(opt, g, h, result->targets[k], result->objective[k]);
        rsaport_store_solution(opt, g, h, k, opt->lp_solution + 1);
    }
    return 0;
}

// The module keeps the last solve's problem until it is released: once the analysis has solved
// every group and horizon (or stopped), it gives it back.
void release_nonlinear(RSKOPTRUN* opt) {
    RSKNLOCOMM* nlo = opt->nlo;
    if (nlo == nullptr || !nlo->loaded || nlo->handle.entries.release == nullptr) return;
    nlo->handle.entries.release(&nlo->handle);
}

}  // namespace

void rsaport_store_solution(RSKOPTRUN* opt, int32_t g, int32_t h, int32_t k, const double* x) {
    const RSKOPTRES& res = opt->res;
    const int32_t targets = rsaport_results(opt, g, h)->target_count;
    const double total = res.table.total_value;
    for (int32_t c = 0; c < res.n; ++c) {
        uint8_t* block = rsaport_block(opt, opt->cell_records[c], g, h);
        const double weight = x[c];
        double buy = qor::missing(), sell = qor::missing();
        if (!qor::is_missing(weight)) {
            const double current = res.table.keys[c]->current_value;
            // A cell without a current value is bought whole; both amounts are written, the
            // side not traded as 0.
            const double d = (qor::is_missing(current) ? 0.0 : current) - total * weight;
            buy = d <= 0.0 ? -d : 0.0;
            sell = d > 0.0 ? d : 0.0;
        }
        put_double(block + 8 * static_cast<int64_t>(k), weight);
        put_double(block + 8 * (static_cast<int64_t>(targets) + k), buy);
        put_double(block + 8 * (2 * static_cast<int64_t>(targets) + k), sell);
    }
}

// The aggregation's roll-up callback has no argument of its own: the analysis rolled up is the
// run block's current result.
int roll_up_optres(RSKCON* con, void* target, void* source, int, int) {
    RSKOPTRUN* opt = con->run_block != nullptr ? rsaport_state(con->run_block->phases.current_result) : nullptr;
    if (opt == nullptr || target == nullptr || source == nullptr || target == source) return 0;
    const RSKOPTRES& res = opt->res;
    for (int32_t g = 0; g < res.groups; ++g)
        for (int32_t h = 0; h < res.horizons; ++h) {
            if (rsaport_info(opt, g, h)->missing) continue;
            const int64_t values = 3 * static_cast<int64_t>(rsaport_results(opt, g, h)->target_count);
            uint8_t* to = rsaport_block(opt, static_cast<uint8_t*>(target), g, h);
            const uint8_t* from = rsaport_block(opt, static_cast<uint8_t*>(source), g, h);
            for (int64_t i = 0; i < values; ++i) {
                const double parent = get_double(to + 8 * i), child = get_double(from + 8 * i);
                if (qor::is_missing(parent)) continue;
                put_double(to + 8 * i, qor::is_missing(child) ? qor::missing() : parent + child);
            }
        }
    return 0;
}

namespace {

// The whole finish: the decision cells collected, the constraint data read, every pair solved and
// the solutions rolled up.
int solve_over_aggregation(RSKCON* con, RSKANLPROC* run, RSKOPTRUN* opt) {
    RSKRUNBLOCK* block = con->run_block;
    // A run of one part optimises nothing: its cells hold part of the book (or of the draws).
    if (opt->part_only) return 0;
    RSKOPTRES& res = opt->res;
    res.aggregation = block->aggregation.control;
    const RSKNAMEREC& name = run->analysis->name.name;
    int rc = rskgrp6(con, block->aggregation.control, run, &optsceng, &optstra);
    if (rc != 0) return rc;
    const int32_t pairs = res.groups * res.horizons;
    if (res.missing_pairs >= pairs) {
        if (!opt->weights_undefined) xpmlog(598, 8134, res.missing_pairs, name.length, name.text);
        return 1;
    }
    rc = read_datasets(con, opt);
    if (rc != 0) return rc;
    // The blocks of every cell start at 0 (missing for the groups and horizons left out), so the
    // roll-up adds the decision cells' blocks into the coarser cells.
    for (int32_t g = 0; g < res.groups; ++g)
        for (int32_t h = 0; h < res.horizons; ++h) {
            if (rsaport_info(opt, g, h)->missing) continue;
            const int code = solve_pair(con, opt, g, h);
            if (code != 0) {
                release_nonlinear(opt);
                return code;
            }
        }
    release_nonlinear(opt);
    // Every problem but the two variance ones solves linear programmes (the least value at risk
    // under BRUTEVAROPT too, its search starting beside them); under a debug option the last
    // programme's members stay in WORK for inspection.
    if (!res.print && res.problem >= RSKOPT_MAX_RETURN_VAR) lpdatadel(con);
    RSKANLPROC* current = block->phases.current_result;
    block->phases.current_result = run;
    rc = rskgrps(con, block->aggregation.control, &roll_up_optres, nullptr, nullptr);
    block->phases.current_result = current;
    return rc;
}

}  // namespace

int rsaport4(RSKCON* con, RSKANLPROC* run) {
    RSKOPTRUN* opt = rsaport_state(run);
    RSKRUNBLOCK* block = con->run_block;
    if (opt == nullptr || block == nullptr || block->aggregation.control == nullptr) return 1;
    const int rc = solve_over_aggregation(con, run, opt);
    // The build opened the bounds and constraint data sets; the finish reads them only when it
    // solves, so a part that solves nothing, or a finish that stopped before them, closes them here.
    condsc(con, &opt->res.bounds);
    condsc(con, &opt->res.lincon);
    return rc;
}
