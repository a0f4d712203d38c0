// Cash-flow analysis (kind 13): cash flows, gaps and durations of the positions, valued in the base
// case, in the states of a borrowed scenario or simulation, or under shifts of rate factors.
#pragma once
#include <cstdint>
#include "engine/analyses/shared/analysis_phases.h"
#include "engine/output/result_datasets.h"
#include "engine/tables/analysis_record.h"
#include "engine/tables/cashflow_analysis_records.h"
#include "engine/tables/control_structure.h"

// The cell area of partial durations for n factors: the base value, then per factor the
// duration sum and the convexity sum.
inline int64_t rsacfl_cell_doubles(int64_t n) { return 1 + 2 * n; }
inline int64_t rsacfl_duration_slot(int64_t i) { return 1 + 2 * i; }
inline int64_t rsacfl_convexity_slot(int64_t i) { return 2 + 2 * i; }

// The analysis kind whose phases a method borrows (5 scenario, 6, 8, 9, 7 simulations), 0 for
// methods without borrowed phases.
int rsacfl_borrowed_kind(int32_t method);

// ---- Definition and resolution ----

// Resolution at run start: a named source becomes method 1 or 4 to 7 and its settings, factors
// and output names are copied into the cash-flow analysis. 0, or 1 (670/3527, 3528, 3529: the source
// analysis is not named, not found, or neither a scenario nor a simulation).
int rsacflg(RSKCON* con, RSKANALYSIS* analysis);

// ---- Build helpers ----

// Adds `variable` to the analysis' output-variable names (once), marks it as a cash-flow output
// of the run (the output column count grows by its elements the first time) and gives it an
// entry in the run's output-variable table. 0, or 1 out of memory.
int add_cf_var(RSKCON* con, RSKANALYSIS* analysis, RSKVARIABLE* variable);
// Makes `variable` an array with one element per bucket of the run's bucket grid. 0, or 1.
int prepare_bucket(RSKCON* con, RSKVARIABLE* variable);

// ---- Phases ----

// Build: outputs, then the method's own or its borrowed kind's build.
int rsacfl0(RSKCON* con, RSKANLPROC* run, RSKANALYSIS* analysis);
// States: the date marked changed, then the method's states.
int rsacfl1(RSKCON* con, RSKANLPROC* run);
// Per position: partial durations or the borrowed kind's.
int rsacfl2(RSKCON* con, RSKANLPROC* run, void* area, int64_t first, int64_t last);
// The per-cell step: the borrowed kind's, or process_dur for partial durations.
int rsacfl_step(RSKCON* con, RSKANLPROC* run, void* area);
// Roll-up: partial durations or the borrowed kind's.
int rsacfl3(RSKCON* con, RSKANLPROC* run, void* parent, void* child, int mode, int count);
// Finish: the borrowed kind's (none for traditional, partial).
int rsacfl4(RSKCON* con, RSKANLPROC* run, void* area);
// Output rows of the method's data sets.
int rsacfl5(RSKCON* con, RSKANLPROC* run, void* area, RSKROWWRITER writer, RSKRESDS* resds);
// Level pass of the method's data sets.
int rsacfll(RSKCON* con, RSKANLPROC* run, void* area, RSKROWWRITER writer, RSKRESDS* resds);

// ---- Partial durations (method 3) ----

// The build after the run factors are selected: cell size, planned states and the work area.
int rsacfl_prepare(RSKCON* con, RSKANLPROC* run);
int partdur1(RSKCON* con, RSKANLPROC* run);
// A run that reads the earlier run's prices back makes no states: the factors' base values and
// shifts come from the base market, over every part's factors. 0, or 1.
int partdur1_read_back(RSKCON* con, RSKANLPROC* run);
int partdur2(RSKCON* con, RSKANLPROC* run, void* area);
int process_dur(RSKCON* con, RSKANLPROC* run, void* area);
// The cell's base value, then per factor its duration and convexity: the sums per unit of
// |base value|, missing where the base value is missing or within 1.110223024625157e-16 of 0.
// `out` holds rsacfl_cell_doubles(n) doubles.
void rsacfl_cell_durations(const RSKANLPROC* run, const void* area, double* out);
// Roll-up mode 1 is the asset/liability roll-up; `count` 0 marks a parent not yet seen.
int roll_up_duration(RSKCON* con, RSKANLPROC* run, void* parent, void* child, int mode, int count);
// PARTIALDUR rows, COMBINE rows and the level pass of both.
int output_compdur(RSKCON* con, RSKANLPROC* run, void* area, RSKROWWRITER writer, RSKRESDS* resds);
int output_compdur2(RSKCON* con, RSKANLPROC* run, void* area, RSKROWWRITER writer, RSKRESDS* resds);
int output_compdur3(RSKCON* con, RSKANLPROC* run, RSKROWWRITER writer, RSKRESDS* resds);

// ---- Gaps ----

// The simple gap rows of one cell: one row per bucket with its date and amounts. 0 or 1.
int output_simplegap(RSKCON* con, void* cell, RSKRESDS* resds);
// The sort step of the asset/liability gap data set in the output library. 0 or the largest code.
int process_algaps(RSKCON* con);
