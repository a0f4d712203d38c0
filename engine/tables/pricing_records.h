// Pricing of positions: computed outputs of a row, the columns of a row, line sinks and the restore
// record of a state (engine/run/pricing.h holds the routines).
#pragma once
#include <cstddef>
#include <cstdint>
#include "engine/tables/control_structure.h"
#include "engine/tables/run_block.h"

struct RSKACTION;
struct RSKINSTTYPE;
struct RSKRESDS;
struct RSKANLPROC;

// A computed output variable that the pricing methods assign, with a type whose pricing assigns
// it (rskex_flag_pricing_outputs).
struct RSKROWOUTPUT {
    struct RSKINSTTYPE* type;
    RSKVARIABLE* variable;
};

// ---- Shared by the pricing files ----------------------------------------------------------------
// Passes of the post-processing: every state, the priced states only (a block's loop processes
// each as it prices it: priced_values.h), the reused states only (on the calling thread after
// the wait, in state order, because their reference rows may belong to other blocks).
enum : int { RSKPP_ALL = 0, RSKPP_PRICED = 1, RSKPP_REUSED = 2 };
// The columns of a row: value, second value (the value's column without the second-value flag),
// the first element, the element count and the raw column (null without the raw-value option).
struct RSKROWCOLUMNS {
    double* values;
    double* second_values;
    double* elements;
    int32_t element_count;
    double* raw_values;
};

// Lines a block keeps for the calling thread (pricing_lines.cpp).
enum : int { RSKLINE_TEXT = 1, RSKLINE_FAILURE = 2 };
struct RSKLINESINK {
    RSKCON* con;
    RSKTHREADCTL* block;
};
// How a block's instance is put back before each state to the data phase 1 and the base state
// left (the snapshot), worked out once per block's loop (pricing_instances.cpp): plain copies of
// the frame's numeric slot ranges when the data is numbers only, else cmpinsd.
struct RSKRESTORE {
    cmp_instance* instance;          // null: nothing to restore
    const cmp_instance* snapshot;
    double* slots;                   // numbers only: the instance's frame and the snapshot's
    const double* saved;
    int32_t range_count;             // [first, end) slot ranges to copy; -1: cmpinsd copies
    int32_t ranges[6];
};

// Address of a row of the pricing results vector; a negative row gives row 0. Every floor reads
// the rows, the analyses once per state, so it is the record's own arithmetic, not a call.
inline double* get_state_value(RSKRUNBLOCK* run, int32_t row) {
    if (row < 0) row = 0;
    return run->results + static_cast<size_t>(row) * static_cast<size_t>(run->row_doubles);
}
