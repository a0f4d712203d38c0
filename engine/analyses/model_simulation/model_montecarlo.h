// Model-based Monte Carlo simulation (kind 7) and potential exposure (kind 15): their build and
// generate phases, the models' set-up and the state generator, and the services handed to the
// model engine.
#pragma once
#include <cstdint>

#include "engine/analyses/model_simulation/model_engine.h"
#include "engine/analyses/simulation/simulation_generators.h"

struct RSKNAMECELL;
struct RSKRANSTREAM;

// What the kinds keep in the simulation work area's generator word.
struct RSKMODSIM {
    RSKSIMGEN gen;
    RSKMODENGINE* engine;
    RSKMODPARMS parms;
    char (*model_names)[84];         // "library.environment.model.MODPARMS"
    const char** model_pointers;
    int32_t steps;
    double start_date, end_date;
    double data_date;                // the market data's first date (missing without data)
    double simulation_date;
    interval_spec interval;
    uint8_t datetime;
    uint8_t started;                 // the simulation has started: get_data reads no more data
    int32_t data_warnings;           // 598/2640 and 2639 given: no observation for a date, or
                                     // unreadable (ten each)
    double* work;                    // draws per step x steps + parameter draws
    size_t work_count;
    double* covariance_data;         // COVDATA: the covariance over the equations (packed), or null
    double confidence;
    double fixed_date;               // missing unless a fixed horizon date applies
    RSKVARIABLE** without_data;      // exogenous factors that no action of the run computes: they
    int32_t without_data_count;      // have no value over the simulated steps and are missing there
    int32_t lane_width;              // replications stepped side by side (0: the generator's block;
                                     // 1: one at a time)
};

// Build of model Monte Carlo: models, engine, core.
int rsamsm0(RSKCON* con, RSKANLPROC* run, RSKANALYSIS* analysis);
// States of model Monte Carlo: the simulated paths.
int rsamsm1(RSKCON* con, RSKANLPROC* run);
// Build of potential exposure (as rsamsm0).
int rsapex0(RSKCON* con, RSKANLPROC* run, RSKANALYSIS* analysis);
// States of potential exposure (as rsamsm1).
int rsapex1(RSKCON* con, RSKANLPROC* run);
// Builds the models and the engine into the kind's context (which rsasim0 has not yet joined to
// the run record). 0 or 1.
int rsamod0(RSKCON* con, RSKANLPROC* run, RSKMODSIM* sim);
// Ends the context's engine and closes its market data (safe to repeat).
void rsamod_release(RSKCON* con, RSKMODSIM* sim);
// The state generator of both kinds.
int rsamodg(RSKCON* con, RSKANLPROC* run, RSKSTATECALLBACK callback, int32_t k);
// The exogenous factors without data become missing in the current (simulated) state.
void rsamod_clear_without_data(const RSKMODSIM* sim);
// Takes a replication's step `step` (from 0) and gives the date after it, or missing when the
// step cannot be solved.
using RSKMODSTEPFN = double (*)(void* step_context, int32_t step);
// Replication j of simulation case k from the base case, its steps taken by `step` and each
// horizon's state handed to the callback as it is reached: the callbacks' worst code, at least 1
// with 598/2638 and *failed set when a step cannot be solved.
int rsamod_replication(RSKCON* con, RSKANLPROC* run, RSKSTATECALLBACK callback, int32_t k, int64_t j,
                       RSKMODSTEPFN step, void* step_context, bool* failed);
// How many replications the generator steps side by side for this part (1: one at a time):
// more only where the models' steps read nothing a state's pricing can change and draw nothing
// but the replication's own draws (model_montecarlo_lanes.cpp).
int32_t rsamod_lane_width(RSKCON* con, const RSKSIMWORK* work, const RSKMODSIM* sim, int64_t dimension);
// The part's replications of simulation case k in blocks of `width` stepped side by side, each
// then handed over to the callback in order as one at a time would: the same states, messages
// and code, the stream's draws (`dimension` per replication) used alike. The generator's code, or
// -1 when no block could be set up (before any draw: the caller steps one at a time).
int rsamod_lanes(RSKCON* con, RSKANLPROC* run, RSKSTATECALLBACK callback, int32_t k, RSKRANSTREAM* stream,
                 int64_t dimension, int32_t width);
// Ends the engine, closes COVDATA and the market data.
void rsamodf(RSKCON* con, RSKANLPROC* run);
// Gives the factors named in `list` the role. 0, or 1 after 598/2629 for a needed endogenous name.
int process_list(RSKCON* con, RSKANLPROC* run, const RSKMODLIST* list, int role);
// The current value of the named risk factor, or null.
double* get_addr(const char* name, void* unused, RSKCON* con);
// Exogenous data of a date for the model engine: 0, -1 or 2.
int get_data(double date, RSKCON* con);
// Writes the next MODCOV generation of the run (under the MODCOV option): the innovation
// covariance the engine uses, one row per innovation (_NAME_ and one column per equation). 0, or 1
// after a message.
int rsamod_write_covariance(RSKCON* con, const RSKMODENGINE* engine);
// The confidence value as the engine takes it: 1 outside (1.491668147e-154, 1].
double rsamod_confidence(double value);
