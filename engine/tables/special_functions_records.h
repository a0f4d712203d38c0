// Call records of the special functions the compiler installs (engine/compiler/special_functions.h
// holds the registration).
#pragma once
#include <cstdint>
#include "engine/tables/compile_control.h"
#include "host/compiler.h"

// Function kinds of the hidden record.
enum : int32_t {
    RSKLP_PMX_ROW = 50,              // PMXELEM: row given, column omitted
    RSKLP_PMX_COLUMN = 51,           // PMXELEM: row omitted, column given
    RSKLP_PMX_ELEMENT = 52,          // PMXELEM: both given
    RSKLP_CURVE = 53,                // RLAG, and the curve forms of PV_CASHFLOW and REGISTER_FX
};
// Row and column selectors of PMXELEM.
enum : int32_t { RSKLP_OMITTED = -1, RSKLP_BY_LABEL = -2, RSKLP_BY_NUMBER = -3 };

// The hidden argument of a call site: one per execution block, zeroed when the block's instance is
// made (the compiler passes it after the last visible argument). The compile-time part is what a
// check can know; the bodies of the pricing functions add their run-time fields after it.
struct RSKLPARGH {
    RSKCON* con;
    int32_t kind;                    // RSKLP_*
    void* storage;                   // the object's storage when fixed at compile time
    RSKVARIABLE* object;
    uint8_t per_type_reference;      // a reference variable resolved per instrument type
    int32_t row_selector;            // RSKLP_OMITTED, _BY_LABEL or _BY_NUMBER
    int32_t column_selector;
    double row_value;
    double column_value;
    char row_label[32];              // blank padded
    char column_label[32];
    int32_t dimension;               // declared dimension of the result (PMXELEM)
    // Run-time: PV_CASHFLOW's four-argument form keeps the variable its argument 4 names, found
    // in the run generation `named_in` (engine/compiler/run_generation.h; 0: not yet), so that a
    // call does not look the name up again.
    uint64_t named_in;
    RSKVARIABLE* named;
};

// Save slot of one updated argument of a method run by _RESET: the value before the call.
struct RSKRESETSAVE {
    double* buffer;
    int32_t size;                    // bytes in use
    int32_t capacity;                // bytes of buffer
    uint8_t partial;                 // an array restored element by element
};

// Names of the pricing functions (the cash-flow check compares against them).
constexpr int kRskPriceFunctionCount = 13;
inline constexpr char RSKPRCFUNCS[kRskPriceFunctionCount][14] = {
    "CASHFLOW", "N_CASH_FLOWS", "SET_DER", "CF_VERTICES", "CASH_FLOW", "PV_CASHFLOW", "REGISTER_FX",
    "ANALYSIS_INFO", "MLEVEL", "OUTV_ELEM", "MAT_POWER", "MAT_EXP", "GET_FX_SPOT"};
