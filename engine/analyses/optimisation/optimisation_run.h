// The optimisation analysis (kind 17) in a project run: its build and state phases (those of its
// underlying simulation), the collection of the decision cells and their scenario values, the
// finish that solves one problem per output group, horizon and target, and its output rows.
#pragma once
#include <cstdint>
#include <string>
#include "engine/analyses/shared/analysis_phases.h"
#include "engine/tables/analysis_processing.h"
#include "engine/tables/optimisation_run_records.h"
#include "host/output_delivery.h"

// ---- Phases (optimisation_build.cpp) ----
// Build: the underlying simulation's build, the checks of the run, the input data sets opened,
// the result blocks reserved. 0 or 1.
int rsaport0(RSKCON* con, RSKANLPROC* run, RSKANALYSIS* analysis);
// State generation: the underlying simulation's. 0 or its code.
int rsaport1(RSKCON* con, RSKANLPROC* run);
// The optimisation state of a run record, null when there is none.
inline RSKOPTRUN* rsaport_state(RSKANLPROC* run) { return run != nullptr ? run->optimisation : nullptr; }
// The result block of output group g and horizon h inside a cell record (4-byte aligned: copy
// doubles in and out with memcpy): weights, then buy amounts, then sell amounts, each of the
// horizon's target count.
uint8_t* rsaport_block(const RSKOPTRUN* opt, uint8_t* cell, int32_t g, int32_t h);
// The results and scenario values of output group g and horizon h.
inline RSKOPTRESULT* rsaport_results(RSKOPTRUN* opt, int32_t g, int32_t h) {
    return &opt->res.results[g * opt->res.horizons + h];
}
inline RSKOPTINFO* rsaport_info(RSKOPTRUN* opt, int32_t g, int32_t h) { return &opt->res.info[g * opt->res.horizons + h]; }

// ---- Collection (optimisation_collection.cpp): the aggregation's callbacks of rskgrp6 ----
// Set-up before the first decision cell: the cell table and the records per group and horizon.
int optstra(RSKCON* con, void* argument, int count, int key_size);
// One decision cell in key order: its key, its current value and its scenario values.
int optsceng(RSKCON* con, void* argument, void* user_data, int index, const char* key);

// ---- Finish (optimisation_finish.cpp) ----
// Collects the decision cells, solves every group, horizon and target, rolls the result blocks
// up. 0, or non-zero with the analysis failed.
int rsaport4(RSKCON* con, RSKANLPROC* run);
// Writes the weights x (n doubles, missing allowed) of target k into the decision cells' blocks
// with their buy and sell amounts.
void rsaport_store_solution(RSKOPTRUN* opt, int32_t g, int32_t h, int32_t k, const double* x);
// Why target `target` of group and horizon `info` has no solution, in words (optimisation_unsolved.cpp):
// bounds that cannot meet the budget, a target out of reach (only when `status` says infeasible),
// or the solver's stop (`status`: the nonlinear bridge's QOR_NLO_* when `nonlinear`, else the
// linear programme's RSKOPT_LP_*).
// The bounds of cell c as the solver completes them (the nonlinear bridge's or the linear
// programme's defaults), a bound at or beyond 1e19 in magnitude made infinite: such a bound is
// none on both paths.
void rsaport_cell_bounds(const RSKOPTCONS& cons, int32_t c, bool nonlinear, double* lower, double* upper);
// A bound as written, or none (-infinity for a lower bound, +infinity for an upper one) when it
// lies at or beyond 1e19 in magnitude, whatever its sign: the one rule for bounds of every problem
// and solver path (a lower bound of 1e19 is none, not a bound no weight can meet).
double rsaport_bound_as_written(double bound, bool upper);
std::string rsaport_unsolved_cause(const RSKOPTRUN* opt, const RSKOPTINFO* info, double target, int32_t status,
                                   bool nonlinear);
// The roll-up of the result blocks, an aggregation roll-up callback (target and source are cell
// records).
int roll_up_optres(RSKCON* con, void* target, void* source, int kind, int seen);

// ---- Output (optimisation_output.cpp) ----
// The output phase: OPTVALUE rows of a cell; OPTSUM rows once per run.
int rsaport5(RSKCON* con, RSKANLPROC* run, void* area, RSKROWWRITER writer, RSKRESDS* resds);
int rsaport6(RSKCON* con, RSKANLPROC* run, RSKROWWRITER writer, RSKRESDS* resds);

// ---- The efficient frontier graph (optimisation_frontier.cpp) ----
// Whether the output-delivery manager wants graphs (query 1334 of type 13).
bool rsaport_graphs_wanted();
// The "OptSum" data object with its columns Date, Return (the objective) and Risk (the
// constraint). 0, or the host's negative code (printed).
int optplotd(RSKCON* con, const RSKOPTRUN* opt, qor_wpd_object** object);
// One point of the frontier: the horizon's date, the optimal objective, the constraint reached.
int optplot_point(qor_wpd_object* object, double date, double objective, double constraint);
// Draws the points gathered as "EfficientFrontier" and empties the object for the next group.
// 0, or the host's negative code (printed).
int optplotp(RSKCON* con, const RSKOPTRUN* opt, qor_wpd_object* object, int32_t simulation_case);
