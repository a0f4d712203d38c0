// The optimisation's linear programmes (expected shortfall and value at risk against return, and
// return at an expected-shortfall or value-at-risk limit): written into WORK.LPIN in the sparse layout of
// PROC LINPROG, solved by generated code, and read back from WORK.LPPOUT and WORK.LPDOUT.
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"
#include "engine/tables/optimisation_run_records.h"

// Writes the programme opt->lp_form names, of output group g and horizon h for `target`, into
// WORK.LPIN. 0 or 1.
int lpdataprep(RSKCON* con, RSKOPTRUN* opt, int32_t g, int32_t h, double target);
// Submits the PROC LINPROG step on WORK.LPIN: 0, or the submission's code.
int lprun(RSKCON* con);
// Reads the outcome of target k: "_ORLP_", the solution (element 0 "VAR", then the weights) into
// opt->lp_solution, the objective row and the target row into the results. 0 success, else 1.
int lppost(RSKCON* con, RSKOPTRUN* opt, RSKOPTRESULT* result, int32_t k);
// One programme of target k: written (*written 0 when it could not be, the analysis fails), run
// and read back as lppost does; the step's errors of an unsolved programme stay out of the log.
// 0 solved, else 1 with opt->lp_status saying how it ended.
int rsaport_lp_pass(RSKCON* con, RSKOPTRUN* opt, int32_t g, int32_t h, RSKOPTRESULT* result, int32_t k,
                    int* written);
// The unit of the programmes' scenario values (RSKOPTRUN::lp_unit): 1 for returns; under
// VARKIND=VALUE the power of ten nearest the decision cells' mean absolute current value, so that
// a book valued in a currency is solved as its returns are (a cell worth exactly 1e6 gives the
// same programme under VALUE as under RETURN), whatever the currency's unit.
double opt_programme_unit(const RSKOPTRUN* opt);
// Deletes WORK.LPIN, WORK.LPPOUT and WORK.LPDOUT.
void lpdatadel(RSKCON* con);
// Solves target k of group g and horizon h by linear programmes (one for problems 5 and 6, the
// dropping iteration for problem 4, the search of optimisation_var_limit.cpp for problem 3) and leaves the weights in opt->lp_solution + 1 (missing when
// unsolved). 0, or 1 when the programme could not be written (the analysis fails).
int rsaport_lp_solve(RSKCON* con, RSKOPTRUN* opt, int32_t g, int32_t h, int32_t k);
// The largest return at the value-at-risk limit of target k (optimisation_var_limit.cpp): the
// best mix found that meets the limit in opt->lp_solution + 1, its return and value at risk in
// the results; missing, with opt->lp_status saying why, when none was found. 0, or 1 when a
// programme could not be written.
int rsaport_var_limit_solve(RSKCON* con, RSKOPTRUN* opt, int32_t g, int32_t h, int32_t k);

// The effort the exact search of a value-at-risk limit may spend on one limit, as counts rather
// than a time, so that a run gives the same weights on a loaded machine as on an idle one. Problems
// of tens of cells and hundreds of draws are proved within a few hundred nodes in a second or two.
// A programme with more draws that can lose more than the limit than kVarLimitExactDraws is not
// searched: its root alone takes the branch and bound minutes (3,000 draws: about 40 s here), so
// only the local search is made and its answer is measured against the programme's relaxation.
constexpr int64_t kVarLimitExactNodes = 5000;
// A node's linear programme grows with the draws' rows and the columns: the nodes a limit may
// spend are at most this effort over their count (20 cells over 300 draws keep about 4,800 nodes,
// 60 cells over 1,000 draws get about 1,400), and never fewer than kVarLimitExactLeastNodes.
constexpr int64_t kVarLimitExactEffort = 3000000;
constexpr int64_t kVarLimitExactLeastNodes = 200;
// A draw that can lose more than this many times the limit (at least 1e-4 in the programme's
// unit) over the bounds gives a row whose limit lies below the solvers' tolerances once the row
// is scaled to its largest loss: bounds of +-1e15 written to mean "none" do that. The exact search
// is then not made (its rows would say nothing the tolerances can hold, and its node programmes
// took minutes): only the local search, and the warning says so.
constexpr double kVarLimitWideLoss = 1e6;
constexpr size_t kVarLimitExactDraws = 1000;
// How the exact search of a value-at-risk limit ended (optimisation_var_exact.cpp).
enum : int32_t {
    RSKOPT_EXACT_OPTIMAL = 0,      // the weights are the proved optimum
    RSKOPT_EXACT_STOPPED = 1,      // its node limit ended it: the best weights found, and a bound
    RSKOPT_EXACT_INFEASIBLE = 2,   // no mix meets the limit with the bounds and rows
    RSKOPT_EXACT_NO_POINT = 3,     // its node limit ended it before it found weights
    RSKOPT_EXACT_FAILED = 4,       // the service failed
    RSKOPT_EXACT_NO_BOUNDS = 5,    // a cell has no bound on a side: not tried
    RSKOPT_EXACT_TOO_LARGE = 6,    // too many draws to search: only the relaxation's bound, no weights
    RSKOPT_EXACT_TOO_WIDE = 7,     // a draw can lose over kVarLimitWideLoss times the limit: not tried
};
// The largest return at the value-at-risk limit `limit` of group and horizon `info` as a mixed-
// integer programme (K = free_count draws left free), solved by the host's branch and bound within
// `nodes` nodes from the weights `start` (n, null for none). On OPTIMAL and STOPPED the weights go to
// `weights` (n) and the least upper bound of the return proved to *bound (missing otherwise).
// `unit` is the programmes' unit (opt_programme_unit): the limit, the weights and the bound are
// the book's, the programme's numbers divided by it.
// *nodes_used is the node limit the search was given (`nodes`, less where the effort bounds it).
int32_t opt_var_limit_exact(const RSKOPTRES& res, const RSKOPTINFO* info, double unit, double limit, int32_t free_count,
                            const double* start, int64_t nodes, double* weights, double* bound, int64_t* nodes_used);
// The largest return within the bounds, the budget and the LINCON= rows (no limit): a bound on
// every limit's return. Missing when that programme has no optimum.
double opt_largest_return_bound(const RSKOPTRES& res, const RSKOPTINFO* info, double unit);
