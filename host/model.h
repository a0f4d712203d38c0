// Services of the host's model module: estimated linear models read from their parameter entries,
// combined into one model that is solved step by step, and the pivoting packed Cholesky.
#pragma once
#include <cstdint>

#include "host/export.h"

struct qor_pool;

// Factorises the packed lower triangle `a` of order n in place as P' A P = L L', choosing at each
// step the largest remaining diagonal: pivots[i] is the original row of row i of L. Once no
// remaining diagonal is above `tolerance`, the remaining rows are deficient: their diagonal keeps
// the remaining (Schur complement) diagonal value and the rest of their columns from that step is
// zero. Returns the number of deficient pivots.
QOR_HOST_API int modcholp(int n, double tolerance, int* pivots, double* a);

// ---- Model simulation ----
//
// A model parameter entry (member type MODPARMS) is a text of lines (described in
// docs/formats.md): equations y_t = c + sum a * v_{t-1} + sum b * v_t + u_t over variables that
// may be modelled in logs, and the covariance of the innovations u. The combined model of several
// entries solves their equations in order; each entry is one block of innovations.

// Roles of a model variable, which the engine marks on risk factors.
enum : uint8_t {
    QOR_MODROLE_ENDOGENOUS = 1,      // solved by an equation
    QOR_MODROLE_EXOGENOUS = 2,       // read in the step it is used in, never solved
    QOR_MODROLE_LAGGED = 3,          // read only through its value of the step before
};

// Flags of a model variable.
enum : uint8_t {
    QOR_MODVAR_BOUND = 0x80,         // bound to a value outside the model (a risk factor)
    QOR_MODVAR_DATA = 0x40,          // needs data: its value comes from outside
    QOR_MODVAR_NEEDED = 0x20,        // an equation reads it
};

struct qor_model_variable {
    char name[33];                   // upper case, NUL-terminated
    uint8_t type;                    // 'n' numeric
    uint8_t role;                    // QOR_MODROLE_*
    uint8_t flags;                   // QOR_MODVAR_*
    uint8_t log;                     // the equations hold for its logarithm
    double value;                    // its value in the step being solved
    double lag;                      // its value in the step before
    double* bound;                   // the outside value it is bound to, or null
};

// One term of an equation: coefficient x (transformed) variable, now or one step before.
struct qor_model_term {
    int32_t variable;
    uint8_t lagged;
    double coefficient;              // the estimate
    double drawn;                    // the value in use (estimate plus a parameter draw)
};

struct qor_model_equation {
    int32_t variable;                // the variable it solves
    int32_t block;
    double constant, constant_drawn;
    int32_t first_term, term_count;  // into the model's term table
};

// One block: the equations of one parameter entry and their innovations.
struct qor_model_block {
    int32_t first_equation;
    int32_t equations;
    int32_t innovations;             // equal to the equations
    int32_t parameters;              // constants and coefficients of its equations
    double* parameter_factor;        // packed Cholesky factor of the parameters' covariance, or null
};

// What the combined model needs from its caller.
struct qor_model_settings {
    const char* date_name;           // "DATE"
    double start_date;
    int32_t parameter_uncertainty;   // draw the parameters once per replication
    int32_t innovations;             // 0: solve the expected path without innovations
};

// A combined model. Its tables belong to the model context's pool.
struct qor_model {
    int32_t variable_count;
    qor_model_variable* variables;
    int32_t equation_count;
    qor_model_equation* equations;
    int32_t term_count;
    qor_model_term* terms;
    int32_t block_count;
    qor_model_block* blocks;
    int32_t innovation_count;        // the sum over blocks
    double* covariance;              // packed lower triangle of all innovations (block diagonal)
    int32_t parameter_count;         // parameter draws per replication (uncertainty on)
    int32_t parameter_uncertainty;
    int32_t innovations_on;
    int32_t steps;                   // steps solved since the run was reset
    double* shocks;                  // innovation_count doubles: the shocks of the step
};

// A session of the model services: its pool and the status of what it did.
struct qor_model_context {
    qor_pool* pool;
    int32_t status;                  // 0 ok; 1 a step could not be solved; 2 an entry was bad
    int32_t failures;                // steps that could not be solved
    int64_t bytes;                   // bytes allocated for models
};

// Starts a session of the model services in `pool` (not null). 0, or 1 out of memory.
QOR_HOST_API int modinit(qor_pool* pool, qor_model_context** out);
// Reads the parameter entries ("library.member.MODPARMS", `count` of them) and combines them into
// one model. 0; 1 an entry cannot be read or is malformed (its line is reported in the log);
// 2 out of memory.
QOR_HOST_API int modmung(qor_model_context* context, const char* const* entries, int32_t count,
                         const qor_model_settings* settings, qor_model** out);
// Prints the model: its equations with their estimates and its variables by role.
QOR_HOST_API int modlist(qor_model_context* context, const qor_model* model);
// Resets a run: parameters back to their estimates, step count 0, lagged values from the current
// (bound) values.
QOR_HOST_API int modruni(qor_model* model);
// Adds the parameter draws (parameter_count of them, already correlated per block) to the
// estimates for this replication.
QOR_HOST_API int modparm(qor_model* model, const double* draws);
// Solves one step with the innovations in model->shocks (one per equation, in equation order):
// exogenous values are taken as they are, equations in order. 0; 1 a value cannot be computed
// (its variable becomes missing and the failure is counted).
QOR_HOST_API int modsolv(qor_model_context* context, qor_model* model);
// Moves the values of the step into the lagged values.
QOR_HOST_API int modul(qor_model* model);
// Copies the lagged values out (`save`, variable_count doubles) or back in.
QOR_HOST_API void modlgsv(const qor_model* model, double* save);
QOR_HOST_API void modlgrs(qor_model* model, const double* save);
// Ends the session: frees every model of the context and the context.
QOR_HOST_API void modend(qor_model_context* context);
