// The model engine: the innovations of a step (placed, correlated through the factor of the
// innovation covariance, loaded onto each equation block), the normal distribution function of an
// innovation, and the engine that steps the estimated models of a model Monte Carlo simulation.
#pragma once
#include <cstdint>

#include "common/intervals/interval_spec.h"
#include "engine/tables/control_structure.h"
#include "host/model.h"

// One equation block (one model): its equations driven by its innovations, which follow those
// of the blocks before it in the engine's innovation vector. Without a loading matrix (or with as
// many innovations as equations) the innovations are the equations' shocks; otherwise the
// shocks are loading x innovations, the matrix held row by row (equations x innovations).
struct RSKMODBLOCK {
    int32_t equations;
    int32_t innovations;
    const double* loading;
};

// x := L x for the packed lower triangle L of order n, in place, from the last row to the first.
void mult_chol(int32_t n, const double* L, double* x);

// Places `draws` draws in order on the innovations whose diagonal element in the packed factor L
// is not 0; the others get 0. Answers the number of draws used (at most `draws`).
int32_t place_draws(int32_t n, const double* L, const double* draws, int32_t count, double* z);

// Correlates z through L (x = L z, row i of the product going to innovation pivot[i] when a pivot
// vector is given) into `work` (n doubles), then writes each block's equation shocks into `out`,
// one block after the other.
void gen_ran(const double* L, const double* z, int32_t n, const RSKMODBLOCK* blocks, int32_t block_count,
             double* work, double* out, const int32_t* pivot);

// The standard normal distribution function.
double probnorm(double x);

// The distribution function of an innovation of standard deviation sigma at x, and its inverse at
// p; missing when sigma is 0, negative or missing.
double innovation_cdf(double sigma, double x);
double innovation_quantile(double sigma, double p);

// ---- The model engine: the estimated models of a model Monte Carlo simulation, stepped forward ----

struct qor_pool;
struct qor_dataset;
struct wishart_generator;
struct model_program;

// One of the engine's variable lists: endogenous, exogenous and lagged data variables.
struct RSKMODLIST {
    int32_t count;
    const char** names;              // the model's variable names (upper case)
    uint8_t* needed;                 // per name: an equation reads it
    int32_t longest;                 // the longest name
};

// The callbacks the engine is handed: exogenous data of a date (0 exact, -1 a close date, 2 a
// read failure) and the address of a named factor's current value (null: no such factor).
using RSKMODDATAFN = int (*)(double date, RSKCON* con);
using RSKMODADDRFN = double* (*)(const char* name, void* unused, RSKCON* con);

// The innovation option: on (normal draws correlated by the covariance), off (the expected path:
// every innovation 0), or rows of the models' residuals drawn at random (ERRMOD=Empirical).
enum : int32_t { RSKMOD_INNOVATIONS_OFF = 0, RSKMOD_INNOVATIONS_ON = 1, RSKMOD_INNOVATIONS_EMPIRICAL = 2 };

// The parameter block of rskamti: filled by the analysis, answered by the engine.
struct RSKMODPARMS {
    const char* const* models;       // "library.environment.model.MODPARMS" each
    int32_t model_count;
    int32_t steps;
    double start_date;
    double data_date;                // the market data's first date (the start date without data)
    interval_spec interval;          // the selection's interval ("WEEKDAY" when none)
    RSKCON* con;
    int32_t language;                // the host's language setting
    void* compile_handle;
    const double* covariance_data;   // COVDATA: the innovation covariance (packed over the equations), or null
    double wishart_df;               // 0 when missing
    int32_t parameter_uncertainty;
    int32_t innovation;              // RSKMOD_INNOVATIONS_*
    double confidence;
    int32_t pivot;
    int32_t psd_method;              // 0: a covariance that is not semidefinite is refused
    RSKMODDATAFN get_data;
    RSKMODADDRFN get_addr;
    // Answered by the engine.
    int32_t equations;
    int32_t simulated;               // endogenous variables
    int32_t draws_per_step;
    RSKMODLIST lists[3];             // endogenous, exogenous, lagged data
};

// The engine record, in a pool of its own.
struct RSKMODENGINE {
    qor_pool* pool;
    model_program* program;          // the combined model and its stepper
    RSKMODPARMS* parms;
    int32_t innovations;             // n, one per equation
    double* covariance;              // the innovation covariance used (packed), as written to MODCOV
    double* factor;                  // packed Cholesky factor of the innovation covariance
    int32_t* pivot;                  // row i of the factor is innovation pivot[i]; null without PIVOT
    double* z;                       // the innovations of a step before correlation
    double* work;                    // L z
    double* shocks;                  // the equations' innovations of the step
    double* solved;                  // the endogenous values the step solved
    double* exogenous;               // the exogenous values of the step
    double** endogenous_bound;       // the factor value each endogenous variable is bound to, or null
    double** exogenous_bound;
    double* history;                 // (endogenous + exogenous) x program history: the start of a run
    double* parameters;              // the parameters in use (estimates plus draws)
    RSKMODBLOCK* blocks;
    double* wishart_triangle;        // n (n + 1) / 2 doubles, or null
    wishart_generator* wishart;
    int32_t draws_per_step;
    int32_t parameter_draws;
    double date;                     // the date of the next step
    int32_t steps;                   // steps solved in this replication
    int32_t observation;
    int32_t data_intervals;          // intervals from the data date to the start date
    uint8_t needs_data;
    uint8_t first_step;              // the next step is a replication's first (parameter draws)
    uint8_t lag_saved;               // the run-in's history is kept for the later replications
    int32_t states_saved;            // rskastl calls: states after which the stepper kept its lags
    int32_t lanes;                   // replications the stepper steps side by side (rskamtl; 0 or 1: one)
    int32_t unsolved_steps;          // steps of the simulation that could not be solved (said by rskamtd)
};

// Creates the engine: reads and combines the models, sets up the lists. Null on failure.
RSKMODENGINE* rskamti(RSKMODPARMS* parms);
// Binds the model's variables to the factors `address` finds and prepares the simulation. 0 or 1.
int rskamte(RSKMODADDRFN address, RSKMODENGINE* engine);
// Starts a replication (run-in over the data periods on the first one). 0, or the run code.
int rskamtr(RSKMODENGINE* engine);
// Solves one step with its draws: the step's date; missing when it cannot be solved.
double rskamts(RSKMODENGINE* engine, const double* draws);
// The equations' innovations of one step from its draws into engine->shocks, by the innovation
// option (a Wishart factor first when the engine has one). 0, or 1 when no Wishart factor could
// be drawn.
int rskamt_shocks(RSKMODENGINE* engine, const double* draws);
// ---- Replications stepped side by side as lanes (model_engine_lanes.cpp) ----
// Whether the engine's replications can be stepped in lanes with the values and draws of one
// at a time: its steps read no factor values (no bound exogenous variable, so no data and no
// run-in), share their parameters (no parameter draws) and draw no Wishart factors (whose own
// stream is used in the order the replications are priced); and lanes gain only where its steps
// need no Newton's method.
bool rskamt_lanes_fit(const RSKMODENGINE* engine);
// Sets the stepper to step `lanes` replications side by side (1: one at a time again). 0, or 1
// (the engine then steps one at a time).
int rskamtl(RSKMODENGINE* engine, int32_t lanes);
// Steps `count` replications (at most the lanes set), started by rskamtr, through `steps` steps:
// lane l's draws begin at draws + l * stride and are laid out as rskamts reads them. The value
// of equation i solved at step s in lane l goes to solved[(s * innovations + i) * lanes + l],
// `lanes` being those set; failed_step[l] is the first step (from 1) that lane l could not solve,
// 0 when none (the values of that step and after are meaningless); dates[s] is the date after
// step s. 0, or 1 for bad arguments.
int rskamtb(RSKMODENGINE* engine, int32_t count, const double* draws, int64_t stride, int32_t steps,
            double* solved, int32_t* failed_step, double* dates);
// Puts lane `lane`'s values of step `step` (from 1; as rskamtb wrote them) back into the factors
// as rskamts does after that step, with the engine's date and step count after it.
void rskamtw(RSKMODENGINE* engine, const double* solved, int32_t lane, int32_t step, double date);
// Ends the engine and frees its pool; the bytes it used (0 for a null engine). When steps could
// not be solved it says so first: 598/8002, then 598/8001 with their count.
int64_t rskamtd(RSKMODENGINE* engine, const RSKNAMEREC* name);
// Question 1: the number of parameter draws into *out (0). 1 for any other question or no engine.
int rskainf(RSKMODENGINE* engine, int question, int* out);
// After a state: the lags of the next step are the values solved so far, which the stepper keeps
// whatever the pricing of the state did to the factors. 0, or 1 for a null engine.
int rskastl(RSKMODENGINE* engine);
// Runs the model once at `date` without innovations (flag 1: the solved values go back to the
// factors). 0, -1, 1, 2 or 3.
int monterun(RSKMODENGINE* engine, double date, int unused, int flag);
int montere(RSKMODENGINE* engine);
// Loads the factor values of `date` into the model: the data callback's code.
int loadpdv(RSKMODENGINE* engine, double date);
// The distribution function of a model variable's innovation at x, and its inverse at p.
double rskacdf(RSKMODENGINE* engine, const char* variable, double x);
double rskacdfi(RSKMODENGINE* engine, const char* variable, double p);
