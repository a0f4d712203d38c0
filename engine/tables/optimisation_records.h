// Run records of the optimisation analysis (kind 17): the decision-cell table and its keys, the
// scenario values and results per output group and horizon, the user constraints and bounds read
// from the analysis's data sets, and the problem handed to the nonlinear bridge with its callbacks.
// The analysis driver fills them; the measures (engine/analyses/optimisation/optimisation_measures.h) and the
// constraint readers (engine/analyses/optimisation/optimisation_constraints.h) read and fill their parts.
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/tables/control_structure.h"
#include "host/dataset.h"
#include "host/nlo_bridge.h"

struct RSKANLPROC;
struct RSKAGGCTL;
struct RSKCCCELL;

// Measure codes of the definition's objective and constraint.
enum : int32_t {
    RSKOPT_RETURN = 1,
    RSKOPT_STD = 2,
    RSKOPT_ES = 3,          // expected shortfall
    RSKOPT_VAR = 4,         // value at risk ("At Risk Value")
};

// Constraint types of the constraint data set (CType).
enum : uint8_t {
    RSKOPT_CON_NONE = 0,
    RSKOPT_CON_LE = 1,
    RSKOPT_CON_EQ = 2,
    RSKOPT_CON_GE = 3,
};

// Kinds of the analysis's input data sets.
enum : int32_t {
    RSKOPT_DS_LINCON = 1,
    RSKOPT_DS_BOUNDS = 2,
};

// Weights below this magnitude in a solution are written as 0.
constexpr double kOptZeroWeight = 1.053671212772351e-05;
// Bases at or below this magnitude give no scenario value in return form.
constexpr double kOptTinyBase = 1.110223024625157e-16;
// Bit of an output variable's flag byte: the base is the cell's current value.
constexpr uint8_t kOptBaseIsCurrentValue = 0x80;
// Next bit: the base is the cell's second stored value, and the scenario value is (b - v) / b.
constexpr uint8_t kOptBaseIsSecondValue = 0x40;
// Names of constraints are compared and kept over this many bytes.
constexpr int kOptConstraintNameBytes = 32;

// One decision cell in the cell table ("optimization cell key structure").
struct RSKOPTKEY {
    RSKOPTKEY* next_in_bucket;
    RSKOPTKEY* next_in_list;
    double weight;                   // current value / total current value of the decision cells
    double current_value;            // the cell's current value (missing when it has none)
    const char* key;                 // key_length bytes, the aggregation cell's key
    int32_t index;                   // 0-based cell index, in key order
};

// The decision-cell table: hashed by myhash over the key bytes.
struct RSKOPTCELLS {
    int32_t key_length;
    int32_t hash_size;               // LargestPrime(min(2n, 16384))
    double total_value;              // of the decision cells' present current values
    RSKOPTKEY** keys;                // n records in cell order (filled at the last cell)
    RSKOPTKEY** buckets;             // hash_size chains
    RSKOPTKEY* list;                 // newest first while the cells arrive
    int32_t added;                   // cells in the table so far
};

// Scenario values of one output group and horizon ("optimization cell info structure").
struct RSKOPTINFO {
    int32_t valid;                   // draws not excluded (N)
    uint8_t missing;                 // 1: the group and horizon cannot be optimised
    uint8_t* excluded;               // per draw: 1 when the draw is left out
    double* means;                   // n doubles, mu(c) over the valid draws
    double* scenarios;               // draws x n doubles, one row per draw (r(s, c))
};

// Results of one output group and horizon.
struct RSKOPTRESULT {
    uint8_t* solved;                 // per target: 1 when the nonlinear solver returned a solution
    double current_objective;        // objective measure of the current portfolio
    double* objective;               // optimal objective per target
    double current_constraint;       // constraint measure of the current portfolio
    double* constraint;              // achieved constraint per target
    double* targets;                 // the targets themselves
    int32_t target_count;
};

// The user constraints and bounds, as handed to the solvers.
struct RSKOPTCONS {
    int32_t count;                   // constraints m, numbered in ascending name order
    int32_t coefficients;            // coefficient entries
    int32_t* coefficient_row;        // per coefficient: constraint index
    int32_t* coefficient_cell;       // per coefficient: decision cell index
    double* coefficient_value;       // per coefficient: value
    double* rhs;                     // per constraint: right-hand side (missing until a type row sets it)
    uint8_t* type;                   // per constraint: RSKOPT_CON_*
    char (*names)[kOptConstraintNameBytes];   // per constraint: its name, upper-cased, blank-padded
    double* lower;                   // per decision cell: lower bound of its weight, missing when not
    double* upper;                   // given; both null when the analysis has no bounds data set
};

// The rows of a constraint data set that passed the checks, before they become RSKOPTCONS.
struct RSKOPTCONROWS {
    int32_t count;
    char (*names)[kOptConstraintNameBytes];   // upper-cased, left-justified, blank-padded
    uint8_t* types;                  // RSKOPT_CON_*; RSKOPT_CON_NONE on a coefficient row
    int32_t* cells;                  // decision cell index; -1 on a type row
    double* values;                  // CCoef: right-hand side on a type row, else a coefficient
};

// One of the analysis's input data sets (constraints or bounds) while it is read.
struct RSKOPTDS {
    uint8_t open;
    uint8_t error;
    int32_t kind;                    // RSKOPT_DS_LINCON or RSKOPT_DS_BOUNDS
    char reference[kRskObjectNameCapacity + kRskLibrefCapacity + 2];   // as given, NUL-ended
    int32_t reference_length;
    char libref[8];                  // resolved library, blank-padded
    qor_member_name member;          // resolved member
    qor_dataset* dataset;            // open handle
    int32_t* class_numbers;          // per class variable of the aggregation: its variable number
    int64_t observation;             // the observation last read (1-based)
};

// The run state of one optimisation analysis (its processing block's work area).
struct RSKOPTRES {
    uint8_t problem_flags[7];        // [1] .. [6]: the problem of this analysis set to 1
    uint8_t print;                   // any debug option of the procedure is on
    int32_t problem;                 // 1 to 6
    int32_t pctldef;                 // percentile definition 1 to 5
    double alpha;                    // working tail probability
    double alpha_option;             // the ALPHA option it starts from
    int32_t n;                       // decision cells
    RSKCCCELL** cells;               // their aggregation cells, in cell order
    double* weights;                 // n doubles: current weights w in cell order
    RSKOPTCELLS table;
    RSKAGGCTL* aggregation;          // the run's aggregation (its class variables make the keys)
    int32_t groups;                  // output groups
    int32_t horizons;
    int32_t draws;                   // draws per group and horizon
    RSKOPTINFO* info;                // groups x horizons, group-major
    RSKOPTRESULT* results;           // groups x horizons, group-major
    double* work;                    // draw work vector: portfolio values of the valid draws
    int32_t work_length;
    int32_t missing_pairs;           // (group, horizon) pairs marked missing
    double* covariance;              // packed lower triangle, n(n+1)/2 doubles
    double* covariance_copy;         // scratch for the dependence check when not problems 1 or 2
    RSKOPTCONS constraints;
    RSKOPTDS lincon;                 // the LINCON data set (kind 0 when not given)
    RSKOPTDS bounds;                 // the BOUNDS data set (kind 0 when not given)
};

// The problem handed to the nonlinear bridge ("optimization solution structure").
struct RSKOPTPROBLEM {
    int32_t n;
    int32_t equalities;              // 1 (budget) + EQ constraints
    int32_t inequalities;            // LE and GE constraints, + 1 (Return row) for problems 2 and 4
    int32_t nonlinear_equalities;    // 0
    int32_t nonlinear_inequalities;  // 1 for problems 1 and 3, else 0
    double target;                   // the current target
    double* solution;                // n + 1 doubles
    double* lower;                   // n doubles
    double* upper;                   // n doubles
    double* matrix;                  // (equalities + inequalities) x n, row-major, >= form
    double* rhs;                     // per row
    double* covariance;              // packed, the run state's
    const RSKOPTINFO* scenarios;     // the group and horizon being solved
    double scale;                    // the unit the solver sees measures in (0 or 1: as they are)
};

// One per optimisation analysis and run ("optimization NLO communication structure"). The
// bridge's options.owner points here, which is how the callbacks find the problem.
struct RSKNLOCOMM {
    RSKCON* con;
    RSKANLPROC* anlproc;
    RSKOPTRES* res;
    uint8_t loaded;                  // the module answered its start
    int32_t status;                  // the run entry's answer; negative: no solution
    qor_nlo_handle handle;
    RSKOPTPROBLEM problem;
    const char* options;             // the optimiser option text, or null
};
