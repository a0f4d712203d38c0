// The nonlinear optimisation bridge "qornlobr": the records a caller fills to have the module
// minimise a smooth function of n weights under bounds, linear rows and one nonlinear
// constraint, the module's entry table, and the loader that binds the module by name.
//
// Order of calls: qor_nlo_load (binds the module and calls its start entry) once, then for
// every solve: reset (after the first), the capability record filled, parse_options with the
// caller's option text, initialise, run, and the results read from the state record.
#pragma once
#include <cstdint>
#include "host/export.h"
#include "host/kernel.h"

// The module's name, its entry table's vector (level 14, vector 386) and its version number.
constexpr char kNloBridgeModule[] = "qornlobr";
constexpr int kNloBridgeVectorCode = (14 << 16) | 386;
constexpr int32_t kNloBridgeVersion = 20261212;
// The version an older release's module reports; its print settings are its own.
constexpr int32_t kNloOlderModuleVersion = 19840926;

// Capability bits: each announces a callback or an array of the capability record.
enum : int32_t {
    QOR_NLO_OBJECTIVE = 0x2,     // objective: writes state.f
    QOR_NLO_GRADIENT = 0x4,      // gradient: writes state.f and state.gradient
    QOR_NLO_HESSIAN = 0x8,       // Hessian: writes state.f, state.gradient and state.hessian
    QOR_NLO_BOUNDS = 0x40,       // lower and upper bound arrays
    QOR_NLO_LINEAR = 0x80,       // linear rows handed over by pass_lincon
    QOR_NLO_NONLINEAR = 0x100,   // constraint: writes state.constraint
    QOR_NLO_JACOBIAN = 0x200,    // Jacobian: writes state.constraint and state.jacobian
};

// A bound at or beyond this magnitude means no bound on that side.
constexpr double kNloNoBound = 1e19;

// Techniques (docs/optimisation.md gives the solver settings of each).
enum : int32_t {
    QOR_NLO_TECH_NEWTON = 2,            // interior point with the exact Hessian
    QOR_NLO_TECH_QUASI_NEWTON = 10,     // interior point with a limited-memory BFGS Hessian
    QOR_NLO_TECH_LARGE_QUASI_NEWTON = 13,   // the same with a longer memory, for many weights
    QOR_NLO_TECH_SMALL_CONSTRAINED = 14,    // exact Hessian with an adaptive barrier
};

// Run statuses: 0 or above a solution, below 0 none.
enum : int32_t {
    QOR_NLO_SOLVED = 0,              // converged (or stopped by a convergence option on a feasible point)
    QOR_NLO_SOLVED_ACCEPTABLE = 1,   // converged to the solver's looser acceptable level
    QOR_NLO_INFEASIBLE = -1,         // no point meets the bounds and constraints
    QOR_NLO_ITERATION_LIMIT = -2,    // MAXITER reached
    QOR_NLO_FUNCTION_LIMIT = -3,     // MAXFUNC reached
    QOR_NLO_TIME_LIMIT = -4,         // MAXTIME reached
    QOR_NLO_UNBOUNDED = -5,          // the objective or the iterates diverge
    QOR_NLO_NUMERICAL_FAILURE = -6,  // the solver could not make progress
    QOR_NLO_MODULE_FAILURE = -7,     // not initialised, a callback failed, or memory ran out
};

struct qor_nlo_handle;

// A callback reads handle->state.x and writes its slots; 0 on success.
using qor_nlo_eval_fn = int (*)(qor_nlo_handle* handle);
// Hands linear row `row` over: its n coefficients and its right-hand side; 0 on success.
using qor_nlo_lincon_fn = int (*)(qor_nlo_handle* handle, int row, double* coefficients, double* rhs);
using qor_nlo_entry_fn = int (*)(qor_nlo_handle* handle);
using qor_nlo_options_fn = int (*)(qor_nlo_handle* handle, const char* text);

// The module's entry table (slots 1 to 6 of its vector, in this order); every entry answers 0
// or a non-zero code after logging why, except run, which answers the run status.
struct qor_nlo_entries {
    qor_nlo_entry_fn start;          // first use: records to their defaults, version set
    qor_nlo_entry_fn reset;          // later uses: the same without the version
    qor_nlo_options_fn parse_options;    // "NAME=value NAME ..." (docs/optimisation.md)
    qor_nlo_entry_fn initialise;     // checks the records and reads the linear rows
    qor_nlo_entry_fn run;            // solves; the status (above)
    qor_nlo_entry_fn release;        // frees what initialise and run keep
};

// Options: defaults from start and reset, then the caller's and the option parser's.
struct qor_nlo_options {
    int32_t technique;             // 2, 10, 13 or 14; 0 or below: not chosen (the caller chooses)
    int32_t control;               // bit 0 reserved for a warm start; callers clear it
    void* owner;                   // the caller's record, for its callbacks
    int32_t minimise;              // 1: minimise (the only sense offered)
    int32_t difference;            // 1: derivatives not announced are differenced; 0: refused
    int32_t n;                     // number of weights
    double* solution;              // n doubles: the start point in, the solution out
    int32_t max_iterations;        // MAXITER (default 3000)
    int32_t max_function_calls;    // MAXFUNC; 0: no limit
    double max_time;               // MAXTIME in seconds of wall-clock time; 0: no limit
    double gconv;                  // GCONV: relative optimality tolerance (default 1e-8)
    double absgconv;               // ABSGCONV: absolute dual tolerance (default 1)
    double fconv;                  // FCONV: relative objective change that stops; 0: off
    double absfconv;               // ABSFCONV: absolute objective change that stops; 0: off
    double xconv;                  // XCONV: relative step that stops; 0: off
    double absxconv;               // ABSXCONV: absolute step that stops; 0: off
    double absconv;                // ABSCONV: objective at or below it stops; -1e308: off
    int32_t print_level;           // from the print options; -1 not given (the output's level holds)
};

// What the caller announces (the capability word) with its callbacks and arrays.
struct qor_nlo_capabilities {
    int32_t word;                  // QOR_NLO_* bits
    qor_nlo_eval_fn objective;
    qor_nlo_eval_fn gradient;
    qor_nlo_eval_fn hessian;
    int32_t has_bounds;
    const double* lower;           // n doubles
    const double* upper;           // n doubles
    int32_t has_linear;
    int32_t linear_equalities;     // rows 0 .. linear_equalities-1: row * x = rhs
    int32_t linear_rows;           // the other rows: row * x >= rhs
    qor_nlo_lincon_fn pass_lincon;
    int32_t has_nonlinear;
    int32_t nonlinear_equalities;  // 0 or 1: c(x) = 0 when 1, else c(x) >= 0
    int32_t nonlinear_rows;        // 0 or 1
    qor_nlo_eval_fn constraint;
    qor_nlo_eval_fn jacobian;
};

// Output settings: where and what the module prints (tables on the print file).
struct qor_nlo_output {
    int32_t flags;                 // the caller's output flags (kept, not read)
    uint32_t delivery;             // the caller's output-delivery manager handle (kept, not read)
    char title[32];                // printed above the tables
    char subtitle[32];
    int32_t print_level;           // 0 nothing, 1 the summary tables, 2 every named table
    const char* tables[16];        // names of the tables that may be printed, null-ended
};

// Solver state: the point of the current callback, the slots the callbacks write, their
// counters (callbacks count their own calls), and the results of the last run.
struct qor_nlo_state {
    int32_t n;
    const double* x;
    double f;
    double* gradient;              // n doubles
    double* hessian;               // n * n doubles, row-major; kept between calls of one run
    double constraint;
    double* jacobian;              // n doubles
    int32_t objective_calls;
    int32_t gradient_calls;
    int32_t hessian_calls;
    int32_t constraint_calls;
    int32_t jacobian_calls;
    int32_t iterations;            // of the last run
    int32_t status;                // of the last run
    double final_objective;        // objective at the solution
    double final_constraint;       // nonlinear constraint value at the solution
    void* solver;                  // the module's own
};

// The handle record: filled by the loader, the caller and the module.
struct qor_nlo_handle {
    qor_nlo_entries entries;
    const qor_image_info* module;  // set once the module is bound
    int32_t version;               // the module's version number, set by start
    qor_nlo_options options;
    qor_nlo_capabilities capabilities;
    qor_nlo_output output;
    qor_nlo_state state;
    char message[256];             // the module's last refusal (also logged)
};

// Binds the module of that name (kNloBridgeModule) to a handle: loads it from the module path,
// fetches its entry table and calls its start entry. 0 on success; else "could not load <name>
// bridge: Bye." on the log and 1. A handle already bound is refused the same way.
QOR_HOST_API int qor_nlo_load(const char* name, qor_nlo_handle* handle);
