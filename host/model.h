// Services of the host's model module: model sources, their estimation, stepping a fitted model
// forward, and the pivoting packed Cholesky.
#pragma once
#include <cstdint>

#include "host/export.h"

struct qor_pool;

// Factorises the packed lower triangle `a` of order n in place as P' A P = L L', choosing at each
// step the row whose remaining diagonal is the largest fraction of its own diagonal in `a` (so the
// order does not depend on the rows' units): pivots[i] is the original row of row i of L. `tolerance` is
// relative: a row whose remaining diagonal is not above tolerance times its own diagonal in `a`
// (its variance) is dependent and is not chosen. Once every remaining row is dependent, those rows
// are deficient: their diagonal keeps the remaining (Schur complement) diagonal value and the rest
// of their columns from that step is zero. Returns the number of deficient pivots.
QOR_HOST_API int modcholp(int n, double tolerance, int* pivots, double* a);

// ---- Model source and estimation ----
//
// A model source is a program of statements, each ended by ';' and free to span lines:
//   y = expr;                 an equation for y (its residual is y minus expr)
//   EQ.name = expr;           a general-form equation: expr itself is the residual
//   ESTIMATE ['label'] expr [, ['label'] expr ...];    functions of the estimates
//   TEST ['label'] expr [= expr] [, ...];              joint Wald test that each is zero
//   RESTRICT expr [= expr] [, ...];                    restrictions the estimates must meet
//   BOUNDS bound [, bound ...];                        each a chain such as 0 <= b < 1 (parameters
//                                                      against numbers)
// BOUNDS and a RESTRICT that is not linear are fitted through the nonlinear optimisation bridge
// (qornlobr, loaded from the module path); linear restrictions are met in closed form.
// Expressions use numbers, names, + - * / ** (or ^), unary minus, parentheses, LOG, EXP, SQRT,
// ABS, and LAG(x) / LAG(x, n), the value of x n observations (steps) earlier. Names are not case
// sensitive. Conditional-variance (H.) and error-distribution (ERROR.) equations are refused: the
// simulation correlates fixed normal draws through one covariance factor that nothing updates.
// Comments are /* ... */. The end marker ";_q_U_i_T_;" ends the source.

struct qor_model_source;

// Answers of modprsl, those of the methods compiler's parse call.
enum : int {
    QOR_MODPARSE_ACCEPTED = 0,       // the line was taken and every statement in it is complete
    QOR_MODPARSE_OPEN = -1,          // the line was taken; its last statement goes on
    QOR_MODPARSE_COMPLETE = -2,      // the end marker: the source is complete and error-free
    QOR_MODPARSE_INCOMPLETE = -3     // the end marker after an error or with a statement open
    // positive: the number of the line the first error of this line is on
};

// Flags of a model symbol.
enum : int {
    QOR_MODSYM_HIDDEN = 1,           // generated: PRED.y, RESID.y, EQ.name
    QOR_MODSYM_ASSIGNED = 2,         // an equation is written for it
    QOR_MODSYM_READ = 4              // an expression reads it
};

// Opens a model source: 0; 1 out of memory or a null out.
QOR_HOST_API int modintl(qor_model_source** out);
// Forgets every statement and error of the source, to parse it anew. 0, or 1 for a null source.
QOR_HOST_API int modresl(qor_model_source* source);
// Closes the source and frees it. 0 (a null source is ignored).
QOR_HOST_API int modendl(qor_model_source* source);
// Feeds one line of source (`length` < 0: up to the NUL). Lines are counted from 1.
QOR_HOST_API int modprsl(qor_model_source* source, const char* line, int length);
// The first error of the source: its line and column (both from 1; 0 when there is none) and its
// text, or null when the source has no error.
QOR_HOST_API const char* moderrl(const qor_model_source* source, int32_t* line, int32_t* column);
// The model's symbols in the order they first appear: their number, and each name (upper case)
// with its QOR_MODSYM_* flags; null beyond the last.
QOR_HOST_API int32_t modnsym(const qor_model_source* source);
QOR_HOST_API const char* modsyml(const qor_model_source* source, int32_t index, int32_t* flags);

// Estimation methods.
enum : int32_t {
    QOR_MODFIT_OLS = 1,              // least squares per equation (weighted with a WEIGHT variable)
    QOR_MODFIT_SUR = 2,              // seemingly unrelated regression over the block
    QOR_MODFIT_2SLS = 3,             // two-stage least squares on the instruments (and a constant)
    QOR_MODFIT_FIML = 4              // full-information maximum likelihood, normal errors, for a
                                     // simultaneous or general-form block (log-Jacobian included);
                                     // under RESTRICT or BOUNDS through the nonlinear solver
};

struct qor_model_fit_request {
    int32_t method;                  // QOR_MODFIT_*
    int32_t endogenous_count;        // variables with an equation fitted for them
    const char* const* endogenous;
    int32_t parameter_count;         // the parameters estimated and their start values
    const char* const* parameters;
    const double* starts;
    int32_t instrument_count;        // 2SLS only
    const char* const* instruments;
    const char* weight;              // a WEIGHT variable, or null
    int32_t observations;            // the data: columns of `observations` values each
    int32_t column_count;
    const char* const* column_names;
    const double* const* columns;
    const double* fixed_covariance;  // SDATA=: the residual covariance SUR uses (m x m, rows), or null
    int32_t max_iterations;          // 0: 100
    double convergence;              // 0: 1e-10 (relative change of the parameters)
};

// Status of a fit.
enum : int32_t {
    QOR_MODFIT_DONE = 0,
    QOR_MODFIT_BAD_REQUEST = 1,      // a name, role or statement the fit cannot use (logged)
    QOR_MODFIT_SINGULAR = 2,         // the data do not determine the parameters
    QOR_MODFIT_NOT_CONVERGED = 3,
    QOR_MODFIT_NO_MEMORY = 4,
    QOR_MODFIT_TOO_FEW_OBSERVATIONS = 5,  // an equation has no more usable observations than parameters
    QOR_MODFIT_NOT_FINITE = 6        // an equation's values or cross products are not finite at the start values
};

struct qor_model_fit_equation {
    char name[40];                   // the variable of a normal-form equation, or EQ.name
    int32_t parameters;              // parameters it reads
    double sse, mse, root_mse;       // mse = sse / (observations - parameters)
    double r_square;                 // normal form only; missing for general form
};

enum qor_model_fit_value_kind {
    QOR_MODFIT_VALUE_ESTIMATE = 1,   // a function of the estimates (table 5)
    QOR_MODFIT_VALUE_TEST = 2        // a Wald test of restrictions (table 4)
};

struct qor_model_fit_value {         // an ESTIMATE value or a TEST
    int32_t kind;                    // QOR_MODFIT_VALUE_*: what the value is, whatever its numbers
    char label[64];
    double value, std_error;         // ESTIMATE: value and delta-method error; TEST: Wald, missing
    int32_t degrees;                 // TEST: restrictions tested; ESTIMATE: the fit's degrees of freedom
    double probability;              // TEST: chi-square upper tail; ESTIMATE: two-sided t
};

struct qor_model_fit {
    int32_t status;                  // QOR_MODFIT_*
    int32_t iterations;
    int32_t observations_used;       // observations with every value the equations read
    int32_t degrees_of_freedom;      // observations_used x equations - parameters
    int32_t parameter_count;
    char (*parameter_names)[33];
    double* estimates;
    double* std_errors;
    double* covariance;              // parameter_count^2, rows
    int32_t equation_count;
    qor_model_fit_equation* equations;
    double* innovation_covariance;   // equation_count^2, rows: residual cross products / observations
    double* residuals;               // observations x equation_count, rows; missing where unused
    double* predictions;             // the same shape; missing for general-form equations
    int32_t value_count;             // ESTIMATE values then TEST results
    qor_model_fit_value* values;
    double log_likelihood;           // normal errors, at the estimates and innovation covariance
};

// Fits the equations for the request's endogenous variables (an equation for any other name
// defines that name for the equations that read it). The fit is always returned (null only when
// `out` is null); its status says what happened; 0 when it is QOR_MODFIT_DONE, else 1. Messages
// go to the log.
QOR_HOST_API int modfsl(const qor_model_source* source, const qor_model_fit_request* request, qor_model_fit** out);
// Prints the fit's tables to the listing: 1 estimates, 2 equation statistics, 3 parameter
// covariance, 4 tests, 5 ESTIMATE values.
QOR_HOST_API int modfprt(const qor_model_fit* fit);
QOR_HOST_API void modffree(qor_model_fit* fit);

// ---- Stepping a fitted model forward ----
//
// A stepper solves a model source's equations for its endogenous variables one step at a time:
// each step sets the equations' residuals to that step's innovations (normal form y - f = u,
// general form expr = u) and solves them together by Newton's method with a line search (LU of
// the residuals' Jacobian in the current values), starting from the values of the step before.
// Recursive and simultaneous blocks are solved the same way. Lagged values come from the history
// the stepper was started with and from the steps solved since.

struct qor_model_stepper;

struct qor_model_stepper_request {
    int32_t endogenous_count;        // one equation each (normal form, else EQ.name)
    const char* const* endogenous;
    int32_t exogenous_count;         // set per step with modstpx
    const char* const* exogenous;
    int32_t parameter_count;
    const char* const* parameters;
    const double* values;            // the parameters' values (the estimates)
    int32_t history;                 // observations of start values, the last one the current state
    const double* const* endogenous_history;   // history values per endogenous variable
    const double* const* exogenous_history;    // history values per exogenous variable, or null
    int32_t max_steps;               // steps a run may take before modstpr starts it again
};

// Prepares a stepper. 0; 1 after a message (an unknown name, a missing equation, an H. or ERROR.
// source, a source with errors); 2 out of memory.
QOR_HOST_API int modstpi(const qor_model_source* source, const qor_model_stepper_request* request,
                         qor_model_stepper** out);
// Starts a run again from the history.
QOR_HOST_API int modstpr(qor_model_stepper* stepper);
// Sets the exogenous values of the next step (exogenous_count of them).
QOR_HOST_API int modstpx(qor_model_stepper* stepper, const double* values);
// Solves one step with the innovations (one per endogenous variable) and copies the solved values
// to `solved` (endogenous_count doubles, may be null). 0; 1 the step cannot be solved (no
// convergence, a value that does not exist, max_steps reached): the run stays where it was.
QOR_HOST_API int modstps(qor_model_stepper* stepper, const double* innovations, double* solved);
// Steps `lanes` replications side by side from now on (1 is one at a time): each lane starts from
// the history, the parameters are shared. Values by lane are then given variable by variable,
// each variable's `lanes` values in lane order: modstpx takes exogenous_count x lanes of them
// (value i of lane l at i * lanes + l); modstps refuses, modstpb steps the lanes. 0; 1 a bad
// count; 2 out of memory (no step can then be solved until lanes are set again).
QOR_HOST_API int modstpl(qor_model_stepper* stepper, int32_t lanes);
// Solves one step in the first `count` lanes: the innovation of equation j in lane l is at
// innovations[j * lanes + l], its solved value copied to solved[j * lanes + l] (solved may be
// null). failed[l] (may be null) is 1 when lane l could not solve this step or one before it in
// this run, its values then meaningless. Each lane's values equal, to the bit, those modstps
// gives the same replication stepped alone. `count` stays the same through a run (from modstpr or
// modstph). 0 the step was taken; 1 none (bad arguments, another count than the run's,
// max_steps reached).
QOR_HOST_API int modstpb(qor_model_stepper* stepper, int32_t count, const double* innovations, double* solved,
                         int32_t* failed);
// 1 when the model's steps are solved in the block form that lanes share (a recursive system's
// operations undone, or a linear one's substitution); 0 when they need Newton's method, whose
// lanes are solved one at a time inside the block and gain nothing, or for a null stepper or one
// whose program could not be compiled.
QOR_HOST_API int modstpw(const qor_model_stepper* stepper);
// Sets the parameters' values (parameter_count of them) for the steps that follow, for example an
// estimate plus a parameter draw.
QOR_HOST_API int modstpp(qor_model_stepper* stepper, const double* values);
// Replaces the start history (the request's `history` observations of every endogenous variable,
// and of every exogenous one when `exogenous` is given) and starts a run again from it.
QOR_HOST_API int modstph(qor_model_stepper* stepper, const double* const* endogenous, const double* const* exogenous);
// The observations before the current one that the source's equations read through LAG (0 when
// none): the history a stepper needs.
QOR_HOST_API int32_t modlagl(const qor_model_source* source);
QOR_HOST_API void modstpe(qor_model_stepper* stepper);

// Fits the model on a data set ("lib.member" or "member" in WORK): every numeric variable of
// `data` is a column of the request (the request's own columns are ignored). With `out`, writes
// one observation per input observation: _OBS_, then PRED_<equation> and RESID_<equation> per
// equation (missing where the observation was not used; PRED_ only for normal-form equations).
// With `outs`, writes the innovation covariance: one observation per equation, _NAME_ and one
// numeric variable per equation, named as the equations (y, or name for EQ.name). With `sdata`
// (SUR), the residual covariance is read from a data set of that shape instead of estimated: a
// missing row or column, or a name that is no equation, refuses the fit. 0; 1 the fit or a data
// set failed (logged); the fit is returned as by modfsl when it was made.
// Reads an OUTS=-shaped covariance (one observation per equation: _NAME_ and one numeric variable
// per equation, named as the equations: y, or name for EQ.name) for `count` equations into
// `packed`, their packed lower triangle in the order given. 0; 1 after a message (the data set
// cannot be read, a row or column is missing, a row names no equation, a value is missing).
QOR_HOST_API int modcovd(const char* data, int32_t count, const char* const* equations, double* packed);
// Reads the residuals of a fit's OUT= data set (RESID_<equation> per equation, named as modfds
// writes them) for `count` equations: the observations where every one is present, row by row,
// into *values (rows x count doubles, freed with modresf) and their number into *rows. 0; 1 after
// a message (the data set cannot be read, a column is missing, no observation is complete).
QOR_HOST_API int modresd(const char* data, int32_t count, const char* const* equations, double** values, int32_t* rows);
QOR_HOST_API void modresf(double* values);
QOR_HOST_API int modfds(const qor_model_source* source, const qor_model_fit_request* request, const char* data,
                        const char* sdata, const char* out, const char* outs, qor_model_fit** fit);
