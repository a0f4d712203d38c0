// What the finite-difference analyses (sensitivity, position equivalents, delta-normal) share:
// the shift options, a factor's value in the run's current market, appending and skipping
// market states, the factor range of a divided run and the values of the price matrix.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/tables/control_structure.h"

struct RSKANLPROC;
struct RSKRUNFACTOR;
struct RSKVARIABLE;

// The relative shift and the smallest shift of the run's options; a missing value, 0 or a
// value above 1 takes the default (1e-4, 1e-6). A negative value counts by its magnitude.
struct RSKSHIFTOPTIONS {
    double epsilon;
    double lower_bound;
};
constexpr double kRskDefaultEpsilon = 1e-4;
constexpr double kRskDefaultLowerBound = 1e-6;

RSKSHIFTOPTIONS rsa_shift_options(RSKCON* con);  // the relative and smallest shift of the run's options
// h = max(|x * epsilon|, lower bound); missing for a missing x.
double rsa_shift(const RSKSHIFTOPTIONS* options, double x);

// The factor's value in the run's current market (missing when it has no numeric slot), and
// setting it. Arrays are not shifted: they read as missing.
double rsa_factor_value(RSKVARIABLE* factor);
void rsa_set_factor(RSKVARIABLE* factor, double value);

// Describes the state about to be appended (the shifted factors and the item number) in the
// current state's header, then appends it (rskmktu; reuse 0 for the first state of a pair,
// 1 for the second). 0, or 1 when the append fails.
int rsa_append_state(RSKCON* con, RSKVARIABLE* first, RSKVARIABLE* second, int32_t item, int reuse);
// This run's analysis part p of P (1 and 1 when the run is not divided).
void rsa_analysis_part(RSKCON* con, int32_t* part, int32_t* parts);
// The factors [first, end) of m that part p of P takes: floor((p-1)m/P) .. floor(pm/P).
void rsa_part_factors(int32_t m, int32_t part, int32_t parts, int32_t* first, int32_t* end);
// The factors [first, end) of m whose states this run makes or reads: the part's share in an
// analysis part, all of them in a whole run and in a run whose states an earlier run made (prices
// read back from every part).
void rsa_state_range(RSKCON* con, int32_t m, int32_t* first, int32_t* end);
// Each of the n factors' base value (from the current market) and shift (rsa_shift with the
// run's options).
void rsa_take_shifts(RSKCON* con, int32_t n, RSKVARIABLE* const* factors, double* base_values, double* shifts);
// The states of factors [first, end) of n with a base value: x + h then x - h each (reuse 0, then
// 1), in list order, the factor restored after; the states of the other factors with a base value
// are counted for the whole run's numbering, since the other parts make them. 0, or 1 when an
// append fails.
int rsa_append_shift_pairs(RSKCON* con, int32_t n, RSKVARIABLE* const* factors, const double* base_values,
                           const double* shifts, int32_t first, int32_t end);

// The position's value in state `state` of the run (its global number) from the price matrix;
// missing when the state lies outside the priced rows.
double rsa_state_value(RSKCON* con, int64_t state);

// A block of `bytes` from the run pool, counted in the run's allocation total; null after
// 598/2797 ("Out of memory") with `label` (once per run).
void* rsa_run_alloc(RSKCON* con, size_t bytes, const char* label);

// The work vector of a finite-difference analysis over n factors, in one block: the analysis'
// record (zeroed), then n factor pointers, then four blocks of n doubles, all missing: the
// factors' base values, their shifts and the two per-position results that `first` and `second`
// name in the record. Null after 598/2797 ("Out of memory") with `label`.
struct RSKSHIFTBLOCKS {
    RSKVARIABLE** factors;
    double* blocks[4];
};
void* rsa_shift_block(RSKCON* con, size_t record_bytes, int32_t n, const char* label, RSKSHIFTBLOCKS* out);
template <class Work>
Work* rsa_shift_work(RSKCON* con, int32_t n, const char* label, double* Work::*first, double* Work::*second) {
    RSKSHIFTBLOCKS blocks{};
    auto* work = static_cast<Work*>(rsa_shift_block(con, sizeof(Work), n, label, &blocks));
    if (work == nullptr) return nullptr;
    work->factors = blocks.factors;
    work->base_values = blocks.blocks[0];
    work->shifts = blocks.blocks[1];
    work->*first = blocks.blocks[2];
    work->*second = blocks.blocks[3];
    return work;
}

// Appends `variable` to the run factor list (a record from the run's free list). 0 or 1.
int rsa_append_run_factor(RSKCON* con, RSKANLPROC* run, RSKVARIABLE* variable, int32_t index);

// Reading and writing doubles of a cell area, which sits at a 4-byte aligned offset.
double rsa_cell_get(const void* area, int64_t index);
void rsa_cell_put(void* area, int64_t index, double value);
// Adds to a cell sum: a missing sum stays missing, a missing addend makes it missing.
void rsa_cell_add(void* area, int64_t index, double value);

// The analysis and project names for messages (length and text).
int rsa_analysis_name(const RSKANLPROC* run, const char** text);
int rsa_project_name(const RSKANLPROC* run, const char** text);
