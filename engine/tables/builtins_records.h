// What the pricing built-ins keep for a run (failure counts, derivative slots, output-vector lists)
// and the call records of their bodies (engine/builtins/builtins.h holds the bodies).
#pragma once
#include <cstddef>
#include <cstdint>
#include "host/compiler.h"

struct RSKCON;

// Families whose failures are counted per run: the first 40 of a family are reported, the 41st
// gives 598/1974 ("More than ... failures of ... in this run") instead, later ones are silent.
enum : int {
    RSKBIF_MATRIX = 0,               // parameter matrices, MAT_POWER, MAT_EXP
    RSKBIF_LAG = 1,
    RSKBIF_CURVE = 2,                // curves and cash flows
    RSKBIF_FX = 3,                   // exchange rates
    RSKBIF_FAMILIES = 4,
};
constexpr int kRskBuiltinMessageCap = 40;

// What the bodies keep for a run: the per-family failure counts and the capped counts of single
// messages (counted under the lock of RskCappedLine), and the flags the pricing threads set.
struct RSKBUILTINRUN {
    int32_t failures[RSKBIF_FAMILIES];
    int32_t fx_rate_missing;         // GET_FX_SPOT without a rate (670/3808 "No usable exchange rate",
                                     // then 598/1739: further ones are not reported)
    int32_t currency_mismatches;     // PV_CASHFLOW flows in another currency (670/3611, then 3610 "More
                                     // than 40 currency mismatches")
    uint8_t pricing_failed;          // a reference could not be resolved: the pass fails
    uint8_t memory_failed;           // a body could not have its memory (598/2797 given once)
    uint8_t collect_derivatives;     // the run takes SET_DER deposits (engine/run/derivative_deposits.cpp)
    // Where it takes them: the risk factors given slots (a first and a second derivative each,
    // side by side in derivative_slots) and the run's array variables, whose derivative vectors
    // are reset with the slots before each position.
    struct RSKVARIABLE** derivative_factors;
    double* derivative_slots;
    int32_t derivative_factor_count;
    int32_t derivative_factor_capacity;
    struct RSKVARIABLE** derivative_arrays;
    int32_t derivative_array_count;
    // OUTV_ELEM: the run's output-vector lists, filled by its post-pricing and post-valuation
    // steps, and the list that the methods now running read ('R' post-pricing, else
    // post-valuation).
    const struct RSKOUTVLIST* post_valuation;
    const struct RSKOUTVLIST* post_pricing;
    char outv_phase;
    struct RSKOUTVSTORE* outv_store;   // the lists' storage, made on first use in the run
};

// Statistics of an output-vector element, in the order OUTV_ELEM names them.
enum : int {
    RSKOUTV_MTM = 0, RSKOUTV_VAR, RSKOUTV_VAR_L, RSKOUTV_VAR_U, RSKOUTV_MEAN, RSKOUTV_STD, RSKOUTV_MIN,
    RSKOUTV_MAX, RSKOUTV_MEDIAN, RSKOUTV_VALUE, RSKOUTV_STATISTICS
};
// One element of an output vector ("NAME_k") and where its statistics are (null: none; the
// post-pricing list has only VALUE and MTM).
struct RSKOUTVELEM {
    int16_t name_length;
    char name[32];
    const double* statistics[RSKOUTV_STATISTICS];
};
struct RSKOUTVLIST {
    const RSKOUTVELEM* elements;
    int32_t count;
};

// ---- References, lags, exchange-rate curves, output vectors, analysis information ----

// The reference record of a PMXELEM, RLAG, REGISTER_FX or PV_CASHFLOW call site at run time: one
// per call site and execution block (the compiler's hidden record, zeroed when the instance is
// made), filled by the first call and re-resolved when the instrument type changes.
struct RSKREFCALL {
    RSKCON* con;                     // null until the first call resolved the record
    struct RSKINSTTYPE* type;        // the instrument type it was last resolved for
    struct RSKVARIABLE* variable;    // the variable named by argument 1
    struct RSKVARIABLE* object;      // the variable reached: itself, or what the reference gives
    uint8_t per_type;                // a reference variable: resolved per instrument type
    // PMXELEM's column: m values of this call site and block, from the compile pool (it lives
    // as long as the instance that the method's array binds to it).
    double* column;
    int32_t column_capacity;
};

// The call record of MAT_POWER and MAT_EXP: one per call site and execution block (the
// compiler's hidden record, zeroed when the instance is made). The buffers belong to the record
// and come from the general pool; they follow the order of the matrix from call to call.
struct RSKMATCALL {
    int32_t order;                   // n
    int32_t kind;                    // 1 MAT_POWER, 2 MAT_EXP
    double* matrix;                  // the n x n result and work matrices (2 for MAT_POWER, 3 for MAT_EXP)
    size_t matrix_bytes;
    double* gathered;                // the argument's values, and MAT_EXP's product buffer
    size_t gathered_bytes;
    int32_t* pivots;                 // MAT_EXP: n pivots
    size_t pivot_bytes;
    // A parameter matrix as argument 1: the variable named (or the reference variable that
    // names it per instrument type) and the matrix reached for the current type.
    RSKREFCALL reference;
};
enum : int { RSKMAT_POWER = 1, RSKMAT_EXP = 2 };
