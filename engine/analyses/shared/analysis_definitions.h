// The definition entries of the analysis kinds: each sets the kind of an analysis record and the
// settings its statement or its stored form gives, and the options every simulation shares.
#pragma once
#include <cstdint>
#include "common/intervals/interval_spec.h"
#include "engine/tables/analysis_definitions_records.h"
#include "engine/tables/analysis_forms.h"
#include "engine/tables/analysis_record.h"
#include "engine/tables/control_structure.h"

// Sensitivity (kind 2): the four switches as 0 or 1 and the optional row labels. 0.
int rsadela(RSKCON* con, RSKANALYSIS* analysis, int32_t theta, int32_t vega, int32_t cross_gamma,
            int32_t numeric_derivatives, const RSKNAMEREC* instrument_type, const RSKNAMEREC* instrument_id);
// Scenario (kind 5) with its default perturbation type. 0.
int rsascna(RSKCON* con, RSKANALYSIS* analysis, int32_t default_type);
// P/L curve (kind 3) and P/L surface (kind 4): the grids are the factor entries. 0.
int rsaplca(RSKCON* con, RSKANALYSIS* analysis);
// P/L surface.
int rsaplsa(RSKCON* con, RSKANALYSIS* analysis);
// Delta-normal value at risk (kind 10): its covariance input and horizon interval. 0.
int rsadvra(RSKCON* con, RSKANALYSIS* analysis, const RSKNAMEREC* input, const interval_spec* interval);
// Position equivalents (kind 12): the benchmark factor and its time. 0; -1 when the benchmark is
// listed already; 1 out of memory.
int rsapeqa(RSKCON* con, RSKANALYSIS* analysis, const RSKNAMEREC* benchmark, double benchmark_time);
// Cash flows: method, bucket and duration types, the source analysis of method 99 and the two
// dates; the caller sets kind 13. 0, or 1 when method 99 names no analysis (670/3527, 3528: no source
// analysis is named, or it was not found).
int rsacfla(RSKCON* con, RSKANALYSIS* analysis, int32_t method, int32_t bucket_type, int32_t duration_type,
            const RSKNAMEREC* source, double evaluation_date, double more_dates);

// The simulation kinds: covariance (6), model Monte Carlo (7; potential exposure sets 15 after
// it), historical (8) and series (9). 0, or 1 when the horizon list cannot be stored.
// Covariance simulation.
int rsacsma(RSKCON* con, RSKANALYSIS* analysis, const RSKSIMOPTS* options);
// Model Monte Carlo.
int rsamsma(RSKCON* con, RSKANALYSIS* analysis, const RSKSIMOPTS* options);
// Historical simulation.
int rsahsma(RSKCON* con, RSKANALYSIS* analysis, const RSKSIMOPTS* options);
// Series simulation.
int rsassma(RSKCON* con, RSKANALYSIS* analysis, const RSKSIMOPTS* options);
// Optimisation (kind 17) over the draws of an existing simulation analysis. 0 or 1.
int rsaporta(RSKCON* con, RSKANALYSIS* analysis, const RSKNAMEREC* simulation, int32_t objective,
             int32_t constraint, int32_t horizon_count, const int32_t* horizons, int32_t target_total,
             const double* targets, int32_t list_count, const int32_t* list_ends, const RSKNAMEREC* constraint_data,
             const RSKNAMEREC* bounds_data, int32_t value_mode);
// Copies the settings a simulation's phases read from the simulation analysis `from` into `to`,
// an analysis that runs that simulation's draws as its own (optimisation, cash flows by
// simulation): the simulation section with its horizons, PIVOT, OVERLAP, MATCH, COVDATA, and the
// models with their steps, confidence, parameter draws, innovation option and fixed horizon date.
// 0, or 1 out of memory.
int rsasim_copy_settings(RSKCON* con, RSKANALYSIS* to, const RSKANALYSIS* from);
// Copies a name list into cells of `head`/`tail` (given back first), so that clearing either
// analysis never gives back the other's cells; `count` the names copied. 0, or 1 out of memory.
int rsasim_copy_names(RSKCON* con, const RSKNAMECELL* from, RSKNAMECELL*& head, RSKNAMECELL*& tail, int32_t* count);
// Appends a name to list 0 (conditional categories), 1 (marginal categories), 2 (output
// variables) or 3 (the models of a model Monte Carlo or potential exposure analysis, in the
// order they are solved). 0, or 1 when no cell can be had; another list number is an internal
// error (0).
int rsasimb(RSKCON* con, RSKANALYSIS* analysis, const RSKNAMEREC* name, int32_t list);

// The options every simulation kind stores: flags, input name, interval, the two dates (each
// below 365 is no date), horizons, replications, seed, generator, scale, error model and the
// generator's further values. 0, or 1 when the horizon list cannot be stored (598/2797: "Out of memory").
int rsasima(RSKCON* con, RSKANALYSIS* analysis, const RSKSIMOPTS* options, int32_t replications,
            double first_date, double second_date);
