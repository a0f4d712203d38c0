// The run state of an optimisation analysis (kind 17) around the records its measures and
// constraint readers share (optimisation_records.h): the problem's measures, the options of its
// solvers, the per-cell result blocks and the work of the linear programmes.
#pragma once
#include <cstdint>
#include "engine/tables/optimisation_records.h"

struct RSKANLPROC;

// Problem codes, from the pair (objective, constraint) of the definition.
enum : int32_t {
    RSKOPT_MAX_RETURN_STD = 1, RSKOPT_MIN_STD = 2, RSKOPT_MAX_RETURN_VAR = 3,
    RSKOPT_MIN_VAR = 4, RSKOPT_MAX_RETURN_ES = 5, RSKOPT_MIN_ES = 6,
};

// How the last linear programme of a target ended, from the status word of "_ORLP_".
enum : int32_t {
    RSKOPT_LP_SOLVED = 0,        // SUCCESSFUL, and its output data sets read
    RSKOPT_LP_INFEASIBLE = 1,    // no weights meet the bounds, the constraints and the target
    RSKOPT_LP_UNBOUNDED = 2,     // the objective improves without limit
    RSKOPT_LP_ITERATION_LIMIT = 3,
    RSKOPT_LP_FAILED = 4,        // the simplex method stopped on numerical difficulties
    RSKOPT_LP_NOT_RUN = 5,       // the step failed, left no status, or its output could not be read
    RSKOPT_LP_LIMIT_NOT_MET = 6, // every programme solved, but no mix found meets the value-at-risk limit
    RSKOPT_LP_LIMIT_OUT_OF_REACH = 7,   // the exact search proved that no mix meets the limit
};

// The programme the next WORK.LPIN holds.
enum : int32_t {
    RSKOPT_LP_FORM_OWN = 0,         // the problem's own: shortfall, or the value-at-risk drop iteration
    RSKOPT_LP_FORM_SHORTFALL_LIMIT, // the largest return at an expected-shortfall limit
    RSKOPT_LP_FORM_LEAST_SHORTFALL, // the least expected shortfall, no target
    RSKOPT_LP_FORM_KEPT_RETURN,     // the largest return, every kept draw's loss within the limit
    RSKOPT_LP_FORM_KEPT_THRESHOLD,  // the least loss threshold over the kept draws
};

// Linear-programme column and row names hold a letter and at most seven digits.
constexpr int32_t kRskOptLpLargestIndex = 9999999;

// RSKANLPROC::optimisation of an optimisation analysis.
struct RSKOPTRUN {
    RSKOPTRES res;                   // the state the measures and constraint readers share
    RSKANLPROC* run;
    int32_t objective, constraint;   // measure codes
    uint8_t brute_var;               // BRUTEVAROPT: problem 4 by the nonlinear bridge
    double drop;                     // VAROPTDROP
    int32_t output_variable;         // the simulation output variable optimised
    int32_t value_mode;              // 1 returns, 2 values
    uint8_t weights_undefined;       // the total current value is 0 or missing
    uint8_t part_only;               // a run of one part: it prices the states, optimises nothing
    uint8_t** cell_records;          // n decision cell records (aggregation user data), in cell order

    // Per-cell result blocks: at block_offset in the analysis area; per group, per horizon
    // three arrays of the horizon's target count (weight, buy, sell), 4-byte aligned.
    int32_t block_offset;
    int64_t* horizon_offsets;        // bytes from the group's start, per horizon
    int64_t group_bytes;

    uint8_t summary_written;         // OPTSUM rows are written once per run
    RSKNLOCOMM* nlo;                 // null until the first nonlinear solve

    // Linear programmes: the solution read back (element 0 "VAR", then the weights), the best
    // one of the value-at-risk iteration, and its saved exclusion bytes and portfolio values.
    double* lp_solution;             // n + 1
    double* lp_best;                 // n + 1
    uint8_t* lp_saved_excluded;      // draws
    double* lp_portfolio;            // draws
    uint8_t* lp_dropped;             // draws: 1 when left free by the value-at-risk limit's search
    uint8_t lp_start_excluded_set;
    // The unit the programmes' scenario values, means and targets are written in (they are
    // divided by it, and the values read back multiplied): 1 for returns; under VARKIND=VALUE the
    // power of ten nearest the decision cells' mean absolute current value, so that a book's
    // programmes in a currency are those of its returns, whatever the currency's unit.
    double lp_unit;
    int32_t lp_status;               // RSKOPT_LP_* of the last programme run
    int32_t lp_form;                 // RSKOPT_LP_FORM_* of the next programme written
    double lp_least_var;             // the least value at risk the limit's search found (unsolved)
    // The value-at-risk limit's answer when it is not proved optimal: the least upper bound of its
    // return known (missing for none), and why it is not proved (0 proved, else 1 the exact
    // search stopped at its node limit, 2 a cell without a bound left only the local search, 3
    // the exact search failed, 4 the quantile weighs two order statistics, 5 too many draws for
    // the exact search, which left only the local search, 6 bounds so wide that a draw can lose
    // over a million times the limit, which left only the local search).
    double lp_return_bound;
    int32_t lp_unproved;
    int64_t lp_nodes;                // the node limit the exact search of the last limit was given
};
