// The optimisation's nonlinear solves through the bridge module "qornlobr" (host/nlo_bridge.h):
// problem record, start, run and results per target.
#pragma once
#include <cstdint>
#include "engine/tables/control_structure.h"
#include "engine/tables/optimisation_records.h"
#include "engine/tables/optimisation_run_records.h"

// Builds the problem record once per analysis: bounds, the budget row, the user's rows in the
// greater-or-equal form and room for the Return row. 0, or 1 after 598/2797.
int znlostri(RSKCON* con, RSKNLOCOMM* nlo);
// The group and horizon being solved: its scenario values, covariance and the Return row.
void znlo_scenarios(RSKNLOCOMM* nlo, const RSKOPTINFO* info);
// The target of the next solve (also the Return row's right-hand side); the start point 0.
void znlo_target(RSKNLOCOMM* nlo, double target);
// Loads the module on the first solve, resets it on later ones, announces the problem's
// capabilities and callbacks, hands the option text over, chooses the technique and initialises.
// 0; 1 when the module cannot be loaded or refuses; 9999 for an inconsistent problem record.
int znloinit(RSKCON* con, RSKNLOCOMM* nlo);
// Runs the module: its status (negative: no solution).
int znlorun(RSKCON* con, RSKNLOCOMM* nlo);
// Reads the results of target k back: the optimal objective and achieved constraint (missing
// without a solution), the solution's small weights set to 0.
void znlopost(RSKNLOCOMM* nlo, RSKOPTRESULT* result, const RSKOPTINFO* info, int32_t k, int32_t objective,
              int32_t constraint);
// The module's output settings: flags 7, the control structure's output-delivery manager, the
// titles "Risk", and with `print` the module's tables named at print level 2.
void znlo_output(const RSKCON* con, qor_nlo_handle* h, int print);
// The technique the engine chooses when the options leave none: problems 1 and 3 technique 14 up
// to 19 weights, else 10; problems 2 and 4 technique 2 up to 39, 10 up to 199, else 13.
int32_t znlo_technique(int32_t problem, int32_t n);
// The nonlinear solver's bounds of n cells from the user's bounds (null arrays: none given).
void znlo_bounds(const RSKOPTCONS* cons, int32_t n, double* lower, double* upper);
