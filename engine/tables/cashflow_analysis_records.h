// The work area of a cash-flow analysis and its bucket modes (engine/analyses/cashflow/cashflow_analysis.h
// holds its routines).
#pragma once
#include <cstdint>
#include "engine/tables/analysis_phases_records.h"
#include "engine/tables/analysis_record.h"
#include "engine/tables/control_structure.h"
#include "engine/tables/result_datasets_records.h"

struct RSKVARIABLE;

// Methods of a cash-flow analysis (RSKANALYSIS::subtype).
enum : int32_t {
    RSKCFL_TRADITIONAL = 0, RSKCFL_SCENARIO = 1, RSKCFL_EFFECTIVE = 2, RSKCFL_PARTIAL = 3,
    RSKCFL_COVARIANCE = 4, RSKCFL_HISTORICAL = 5, RSKCFL_SERIES = 6, RSKCFL_MODEL = 7,
    RSKCFL_NAMED = 99,               // the name of a scenario or simulation, resolved at run start
};
// Duration types and bucket types (RSKANALYSIS::duration_type, bucket_type).
enum : int32_t { RSKCFL_DUR_NONE = 0, RSKCFL_DUR_MACAULAY = 1, RSKCFL_DUR_MODIFIED = 2 };
enum : int32_t { RSKCFL_BUCKET_NONE = 0, RSKCFL_BUCKET_SIMPLE = 1, RSKCFL_BUCKET_CUMULATIVE = 2, RSKCFL_BUCKET_ALL = 3 };

// Base values this close to 0 give missing durations and convexities.
constexpr double kRskCflSmallBase = 1.110223024625157e-16;

// The run's work area of partial durations (method 3), from the run pool: the record, the factor
// pointers, then four blocks of n doubles.
struct RSKCFLWORK {
    int32_t n;                       // run factors
    int32_t range_first, range_end;  // the factors [first, end) whose states this part makes
    uint8_t first_part;              // this part adds the base value to the cells
    RSKVARIABLE** factors;           // n run factor variables, in list order
    double* base_values;             // n: the factors' values in the base market
    double* shifts;                  // n: h per factor
    double* durations;               // n: the current position's duration terms
    double* convexities;             // n: the current position's convexity terms
};
